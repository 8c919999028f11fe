# SPDX-License-Identifier: MIT
"""kovra: acquire interferograms from a Kovra FTIR spectrometer in Python.

A thin layer over the kovraDataStreamer library (ctypes, standard library
only; numpy is used when it can be imported):

    import kovra
    with kovra.Instrument("127.0.0.1:4443") as instrument:
        for interferogram in instrument.acquire(1024, count=5, file="run.spc"):
            print(interferogram.number, interferogram.timestamp, max(interferogram.values))
            spectrum = interferogram.spectrum(range=(400, 4000))   # kovra.spectrum(values, ...)

The library is found through the environment variable KOVRA_LIBRARY (a path),
then beside the package (where the install rule put it, or a copy of the
library in the package's own folder), then by the system's loader.
"""
from ._codes import Code
from ._errors import KovraError
from ._instrument import Acquisition, Instrument, Interferogram
from ._library import path as library_path
from ._log import set_log_handler
from ._spectrum import APODIZATIONS, PHASE_CORRECTIONS, SWEEPS, Spectrum, absorbance, spectrum, transmittance
from ._version import __version__

__all__ = ["APODIZATIONS", "Acquisition", "Code", "Instrument", "Interferogram", "KovraError", "PHASE_CORRECTIONS",
           "SWEEPS", "Spectrum", "__version__", "absorbance", "library_path", "set_log_handler", "spectrum",
           "transmittance"]
