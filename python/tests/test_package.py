"""What the package says about itself: its version (the C header's), its
codes (the header's kovra_Code), KovraError as an OSError, and the help and
type hints a user reads."""
import inspect
import os
import pickle
import pydoc
import re
import unittest

import kovra
from support import package_folder

header = os.path.join(package_folder, os.pardir, "include", "kovraDataStreamer.h")
spectrum_header = os.path.join(package_folder, os.pardir, "include", "kovraSpectrum.h")


def header_codes():
    """{name without KOVRA_: value} of the headers' code enums: kovra_Code of
    kovraDataStreamer.h and kovra_SpectrumCode of kovraSpectrum.h."""
    codes = {}
    for path, enum in ((header, "kovra_Code"), (spectrum_header, "kovra_SpectrumCode")):
        with open(path, encoding="utf-8") as stream:
            text = stream.read()
        body = text[text.index("typedef enum %s {" % enum):text.index("} %s;" % enum)]
        for name, value in re.findall(r"^\s*KOVRA_([A-Z0-9_]+)\s*=\s*([-0-9xA-Fa-f +]+?)\s*,?\s*(?:/\*|$)", body,
                                      re.MULTILINE):
            codes[name] = sum(int(term, 0) for term in value.replace(" ", "").replace("+-", "-").split("+"))
    return codes


class VersionTest(unittest.TestCase):
    def test_the_version_is_the_headers(self):
        with open(header, encoding="utf-8") as stream:
            text = stream.read()
        parts = [re.search(r"^#define KOVRA_VERSION_%s ([0-9]+)$" % part, text, re.MULTILINE).group(1)
                 for part in ("MAJOR", "MINOR", "PATCH")]
        self.assertEqual(kovra.__version__, ".".join(parts))


class CodeTest(unittest.TestCase):
    def test_every_code_of_the_header_by_its_name(self):
        codes = header_codes()
        self.assertIn("ACQUISITION_RUNNING", codes)  # the header was read
        self.assertEqual({code.name: int(code) for code in kovra.Code}, codes)


class KovraErrorTest(unittest.TestCase):
    def test_an_oserror_with_the_code_as_errno_and_the_text_as_strerror(self):
        cases = [
            ("a code of the header", 17, kovra.Code.ACQUISITION_RUNNING),
            ("a socket-layer code the header does not name", 0x8000 + 10054, 0x8000 + 10054),
        ]
        for name, code, expected in cases:
            with self.subTest(name):
                error = kovra.KovraError(code, "the text")
                self.assertIsInstance(error, OSError)
                self.assertEqual(error.errno, code)
                self.assertEqual(error.strerror, "the text")
                self.assertEqual(error.code, expected)
                self.assertIs(type(error.code), type(expected))
                self.assertEqual(error.text, "the text")
                self.assertEqual(str(error), "the text (code %d)" % code)
                copy = pickle.loads(pickle.dumps(error))
                self.assertEqual((copy.code, copy.text, copy.errno), (error.code, error.text, error.errno))


class HelpTest(unittest.TestCase):
    def test_help_of_instrument_shows_the_constructors_arguments(self):
        text = pydoc.render_doc(kovra.Instrument, renderer=pydoc.plaintext)
        self.assertIn("Instrument(address, *, connect=True)", text)
        self.assertIn("__init__(self, address: str, *, connect: bool = True) -> None", text)

    def test_every_field_of_an_interferogram_is_documented(self):
        for field in kovra.Interferogram._fields:
            with self.subTest(field):
                doc = getattr(kovra.Interferogram, field).__doc__
                self.assertTrue(doc and not doc.startswith("Alias for field"), doc)

    def test_every_public_function_has_type_hints(self):
        # An Acquisition is made by Instrument.acquire, never by the user.
        functions = [kovra.set_log_handler, kovra.Instrument.__init__]
        for cls in (kovra.Instrument, kovra.Acquisition):
            functions += [member for name, member in vars(cls).items()
                          if inspect.isfunction(member) and not name.startswith("_")]
        for function in functions:
            with self.subTest(function.__qualname__):
                signature = inspect.signature(function)
                self.assertIsNot(signature.return_annotation, inspect.Signature.empty)
                for parameter in list(signature.parameters.values())[0 if function is kovra.set_log_handler else 1:]:
                    self.assertIsNot(parameter.annotation, inspect.Parameter.empty, parameter.name)

    def test_the_package_says_it_is_typed(self):
        self.assertTrue(os.path.isfile(os.path.join(package_folder, "kovra", "py.typed")))


if __name__ == "__main__":
    unittest.main()
