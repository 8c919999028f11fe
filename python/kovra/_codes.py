# SPDX-License-Identifier: MIT
"""Code: the library's result codes by the names of its headers (kovra_Code
and kovra_SpectrumCode, without the KOVRA_ prefix)."""
import enum


class Code(enum.IntEnum):
    """A result of the library: 0 for success, else the code that
    kovra_getLastError has a text for (KovraError.code compares equal)."""

    NO_STREAMER = -1
    BAD_REQUEST = -2
    NO_ERROR = 0
    NO_COMMAND_SOCKET = 1
    NO_DATA_SOCKET = 2
    REPLY_TIMEOUT = 3
    INSTRUMENT_ERROR = 4
    SOCKET_FAILED = 5
    CONNECT_EXCEPTION = 6
    CALSCAN_FAILED = 7
    NO_SCAN_THREAD = 8
    NO_DATA_AVAILABLE = 9
    SCAN_THREAD_NOT_RUNNING = 10
    DEADMAN_TIMEOUT = 11
    SCAN_TIMEOUT = 12
    NOT_ENOUGH_DATA = 13
    SOCKET_READ_ERROR = 14
    WRONG_FIRMWARE = 16
    ACQUISITION_RUNNING = 17
    DATA_FILE_NOT_WRITTEN = 18
    # kovraSpectrum.h's kovra_SpectrumCode: returned by kovra_computeSpectrum, never stored.
    SPECTRUM_BAD_SETTINGS = 19
    SPECTRUM_BAD_VALUES = 20
    SPECTRUM_TOO_SMALL = 21
    INSTRUMENT_IN_USE = 22
    WIL_CANNOT_COMPLY = 0x8000
    WIL_EOF = 0x8001
    WIL_ALREADY_IN_USE = 0x8002
    WIL_NOT_IN_USE = 0x8003
    WIL_IS_BLOCKING = 0x8004
    WIL_BAD_STATUS_FLAG = 0x8005
    WIL_BAD_DOTTED = 0x8006
    WIL_INVALID_SOCKET = 0x8007
    WIL_TIMED_OUT = 0x8008
    WIL_NO_SOCK_ADDR = 0x8009
    WIL_NO_PROTOCOL = 0x800A
    WIL_NO_SERVICE = 0x800B
    WIL_NO_HOST = 0x800C
    WIL_NO_IP_ADDR = 0x800F
    WIL_AWAITING = 0x8010
    CONNECTION_REFUSED = 0x8000 + 10061
    CONNECTION_TIMED_OUT = 0x8000 + 10060
