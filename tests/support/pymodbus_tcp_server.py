#!/usr/bin/python3
"""An independent Modbus peer for the link tests: RTU frames (no TCP header) served on 127.0.0.1.

Prints "PORT <n>" once listening on an ephemeral port, then one line per event:
  RX <hex>   bytes received from the master
  REQ <hex>  the request as this peer decoded it, encoded again by its own RTU framer
  TX <hex>   the reply sent
Data (register and coil numbers from 1): holding register n = 0x1000 + n, input register n = 0x2000 + n,
coil n = 1 when n is odd, for n = 1..40. Any unit ID is served. Ends on SIGTERM or when stdin closes.
"""
import asyncio
import signal
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server.async_io import ModbusConnectedRequestHandler, ModbusTcpServer

COUNT = 40


def say(kind, data):
    print(kind, data.hex().upper(), flush=True)


class RecordingHandler(ModbusConnectedRequestHandler):
    def data_received(self, data):
        say("RX", data)
        super().data_received(data)

    def execute(self, request, *addr):
        say("REQ", ModbusRtuFramer(None).buildPacket(request))
        super().execute(request, *addr)

    def _send_(self, data):
        say("TX", data)
        super()._send_(data)


async def main():
    store = ModbusSlaveContext(
        hr=ModbusSequentialDataBlock(1, [0x1000 + n for n in range(1, COUNT + 1)]),
        ir=ModbusSequentialDataBlock(1, [0x2000 + n for n in range(1, COUNT + 1)]),
        co=ModbusSequentialDataBlock(1, [n % 2 for n in range(1, COUNT + 1)]),
        di=ModbusSequentialDataBlock(1, [0] * COUNT),
    )
    server = ModbusTcpServer(ModbusServerContext(slaves=store, single=True), framer=ModbusRtuFramer,
                             address=("127.0.0.1", 0), handler=RecordingHandler)
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    print("PORT", server.server.sockets[0].getsockname()[1], flush=True)

    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_reader(sys.stdin.fileno(), lambda: stop.set() if not sys.stdin.buffer.read1(1) else None)
    await stop.wait()
    await server.shutdown()
    task.cancel()


if __name__ == "__main__":
    asyncio.run(main())
