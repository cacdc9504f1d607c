// An independent Modbus master (pymodbus, RTU framing over TCP) reads and writes the simulated device.
#include "sim/sim_server.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace hvn::sim;

namespace {

// Each line of output: the operation and what pymodbus decoded from the simulator's reply.
const char *const Script = R"(
import sys
from pymodbus.client import ModbusTcpClient
from pymodbus.transaction import ModbusRtuFramer
c = ModbusTcpClient('127.0.0.1', port=int(sys.argv[1]), framer=ModbusRtuFramer, timeout=2, retries=0)
if not c.connect():
    sys.exit(3)
def show(name, r, field=None):
    if r.isError():
        print(name, 'exception', getattr(r, 'exception_code', '?'))
    elif field:
        print(name, ' '.join(str(int(v)) for v in getattr(r, field)))
    else:
        print(name, 'ok')
show('hr', c.read_holding_registers(99, 3, slave=1), 'registers')
show('ir', c.read_input_registers(40994, 2, slave=1), 'registers')
show('coils', c.read_coils(24648, 10, slave=1), 'bits')
show('wcoil', c.write_coil(24649, True, slave=1))
show('wreg', c.write_register(101, 0xBEEF, slave=1))
show('missing', c.read_holding_registers(4999, 1, slave=1))
c.close()
)";

} // namespace

TEST(SimPymodbus, IndependentMasterReadsAndWritesEveryFunction) {
    SimChain chain;
    SimDevice d(1, 3);
    d.Holding[100] = 1;
    d.Holding[101] = 2;
    // 65535 must come back as 65535, which shows the register is read as unsigned.
    d.Holding[102] = 65535;
    d.Input[40995] = 0x1234;
    d.Input[40996] = 7;
    // Coils 24649 through 24658 are set in this order.
    const bool coils[] = {true, false, true, true, false, false, false, true, true, false};
    for (int i = 0; i < 10; ++i) {
        d.Coils[static_cast<std::uint16_t>(24649 + i)] = coils[i];
    }
    chain.addDevice(d);
    SimServer server(chain);
    ServerOptions o;
    o.Tcp = true;
    std::string error;
    ASSERT_TRUE(server.start(o, error)) << error;

    QProcess py;
    // The port is passed as argv[1]. The script exits with 3 if it cannot connect.
    py.start(HVN_PYTHON, {"-c", Script, QString::number(server.tcpPort())});
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Each address given to pymodbus is one below the map key it reaches: 99 reads
    // Holding[100..102], and 40994 reads Input[40995..40996], where 4660 is 0x1234. 24648 reads
    // the coils from 24649 onward. Address 4999 has nothing behind it and gets exception 2.
    const QStringList expected = {
        "hr 1 2 65535",
        "ir 4660 7",
        // pymodbus fills the last byte up to 16 bits
        "coils 1 0 1 1 0 0 0 1 1 0 0 0 0 0 0 0",
        "wcoil ok",
        "wreg ok",
        "missing exception 2",
    };
    EXPECT_EQ(lines, expected);
    // The writes also land one above the address passed: 24649 sets Coils[24650], and 101 sets
    // Holding[102].
    EXPECT_EQ(chain.coil(1, 24650), true);
    EXPECT_EQ(chain.holding(1, 102), 0xBEEF);
}
