#!/usr/bin/python3
"""Independent Modbus RTU peer for the link tests, built on pymodbus.

frames SLAVE:FC:ADDRESS:VALUE ...
    Prints, one line per case, the RTU request frame pymodbus builds, as upper-case hex. ADDRESS is the
    0-based protocol address; VALUE is the count (1, 3, 4), 0/1 for a coil (5) or the register value (6).

serve PORT
    Serves slave 1 on the serial device PORT until stdin closes or the process is ended. Holding and
    input registers 0..99 and coils 0..99 hold fixed patterns (see below); addresses beyond answer
    exception 2. Other slave IDs get no answer. Prints "ready" once the port is open.
"""
import asyncio
import logging
import sys

from pymodbus.bit_read_message import ReadCoilsRequest
from pymodbus.bit_write_message import WriteSingleCoilRequest
from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.register_read_message import ReadHoldingRegistersRequest, ReadInputRegistersRequest
from pymodbus.register_write_message import WriteSingleRegisterRequest
from pymodbus.server import StartAsyncSerialServer

SIZE = 100


def holding(i):
    return (0x1000 + 3 * i) & 0xFFFF


def inputs(i):
    return (0xA000 + 7 * i) & 0xFFFF


def coil(i):
    return i % 3 == 0


def build(slave, fc, address, value):
    if fc == 1:
        request = ReadCoilsRequest(address, value, unit=slave)
    elif fc == 3:
        request = ReadHoldingRegistersRequest(address, value, unit=slave)
    elif fc == 4:
        request = ReadInputRegistersRequest(address, value, unit=slave)
    elif fc == 5:
        request = WriteSingleCoilRequest(address, bool(value), unit=slave)
    elif fc == 6:
        request = WriteSingleRegisterRequest(address, value, unit=slave)
    else:
        raise ValueError(f"function {fc}")
    return ModbusRtuFramer(None).buildPacket(request)


def frames(cases):
    for case in cases:
        slave, fc, address, value = (int(part, 0) for part in case.split(":"))
        print(build(slave, fc, address, value).hex().upper())


async def serve(port):
    block = lambda values: ModbusSequentialDataBlock(0, values)
    slave = ModbusSlaveContext(
        co=block([coil(i) for i in range(SIZE)]),
        di=block([False] * SIZE),
        hr=block([holding(i) for i in range(SIZE)]),
        ir=block([inputs(i) for i in range(SIZE)]),
        zero_mode=True,
    )
    context = ModbusServerContext(slaves={1: slave}, single=False)
    server = await StartAsyncSerialServer(
        context=context,
        framer=ModbusRtuFramer,
        port=port,
        baudrate=38400,
        ignore_missing_slaves=True,
        defer_start=True,
    )
    await server.start()
    print("ready", flush=True)
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)  # runs until the test closes our stdin
    await server.shutdown()


def main():
    logging.disable(logging.CRITICAL)
    if len(sys.argv) >= 2 and sys.argv[1] == "frames":
        frames(sys.argv[2:])
    elif len(sys.argv) == 3 and sys.argv[1] == "serve":
        asyncio.run(serve(sys.argv[2]))
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main()
