#!/usr/bin/python3
"""The Debian package, checked without installing it: built by CPack from the
tree under test into a temporary folder, then read with dpkg-deb, judged by
lintian, unpacked and tried. Usage: package_test.py BUILD_DIR"""

import glob
import gzip
import os
import re
import subprocess
import sys
import tempfile
import unittest

BUILD_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else "build/debug"
APP_ID = "app.orbelin.Orbelin"
VERSION = "0.4.7"

EXPECTED_FILES = [
    "./usr/bin/orbelin",
    "./usr/bin/orbelin-tool",
    f"./usr/share/applications/{APP_ID}.desktop",
    f"./usr/share/metainfo/{APP_ID}.metainfo.xml",
    f"./usr/share/icons/hicolor/32x32/apps/{APP_ID}.png",
    f"./usr/share/icons/hicolor/128x128/apps/{APP_ID}.png",
    f"./usr/share/icons/hicolor/128x128@2/apps/{APP_ID}.png",
    "./usr/share/man/man1/orbelin.1.gz",
    "./usr/share/man/man1/orbelin-tool.1.gz",
    "./usr/share/doc/orbelin/copyright",
    "./usr/share/doc/orbelin/changelog.gz",
    "./usr/share/doc/orbelin/third-party-licences.txt",
]


def run(*command, cwd=None):
    done = subprocess.run(command, cwd=cwd, capture_output=True, text=True, check=False,
                          env=dict(os.environ, NO_COLOR="1", DISPLAY=""))
    return done.returncode, done.stdout + done.stderr


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.workdir = tempfile.TemporaryDirectory(prefix="orbelin-package-")
        status, output = run("cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
                             "-B", cls.workdir.name)
        debs = glob.glob(os.path.join(cls.workdir.name, "*.deb"))
        if status != 0 or len(debs) != 1:
            raise AssertionError(f"cpack failed ({status}):\n{output}")
        cls.deb = debs[0]
        cls.root = os.path.join(cls.workdir.name, "root")
        status, output = run("dpkg-deb", "-x", cls.deb, cls.root)
        if status != 0:
            raise AssertionError(output)

    @classmethod
    def tearDownClass(cls):
        cls.workdir.cleanup()

    def test_name_and_control_fields(self):
        self.assertEqual(os.path.basename(self.deb), f"orbelin_{VERSION}_amd64.deb")
        status, info = run("dpkg-deb", "--info", self.deb)
        self.assertEqual(status, 0, info)
        for field in ["Package: orbelin", f"Version: {VERSION}", "Architecture: amd64", "Section: science"]:
            self.assertIn(field, info)
        depends = next(line for line in info.splitlines() if line.strip().startswith("Depends:"))
        # From the libraries actually linked, not a list of our own.
        for library in ["libwebkit2gtk-4.1-0", "libgtk-3-0", "libcurl4", "libc6", "ca-certificates"]:
            self.assertIn(library, depends)

    def test_contents(self):
        status, contents = run("dpkg-deb", "--contents", self.deb)
        self.assertEqual(status, 0, contents)
        listed = {line.split()[-1] for line in contents.splitlines() if line.strip()}
        for path in EXPECTED_FILES:
            self.assertIn(path, listed)
        for line in contents.splitlines():
            self.assertIn(" root/root ", line)

    def test_lintian_finds_no_error(self):
        status, report = run("lintian", "--fail-on", "error", self.deb)
        self.assertEqual(status, 0, report)
        self.assertNotRegex(report, r"(?m)^E: ", report)

    def test_copyright_is_machine_readable_and_names_the_licences(self):
        with open(os.path.join(self.root, "usr/share/doc/orbelin/copyright"), encoding="utf-8") as file:
            paragraphs = [dict(re.findall(r"(?m)^([A-Za-z-]+):[ \t]*(.*(?:\n[ \t].*)*)", block))
                          for block in re.split(r"\n\s*\n", file.read().strip())]
        header, *rest = paragraphs
        self.assertEqual(header.get("Format"),
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertEqual(header.get("License"), "GPL-3+")
        files = [p for p in rest if "Files" in p]
        self.assertEqual(files[0]["Files"], "*")
        self.assertEqual(files[0]["License"], "GPL-3+")
        # Each short name used has its text in a stand-alone paragraph.
        texts = {p["License"].split("\n", 1)[0]: p["License"] for p in rest if "Files" not in p}
        for paragraph in [header, *files]:
            self.assertIn(paragraph["License"].split("\n", 1)[0], texts)
        self.assertIn("/usr/share/common-licenses/GPL-3", texts["GPL-3+"])
        self.assertIn("third-party-licences.txt", header["Comment"])
        with open(os.path.join(self.root, "usr/share/doc/orbelin/third-party-licences.txt"), encoding="utf-8") as file:
            self.assertTrue(file.read().startswith("Third-party software in Orbelin's page\n"))

    def test_unpacked_programs_run(self):
        status, out = run(os.path.join(self.root, "usr/bin/orbelin"), "--version")
        self.assertEqual((status, out), (0, f"orbelin {VERSION}\n"))
        status, out = run(os.path.join(self.root, "usr/bin/orbelin-tool"), "--version")
        self.assertEqual((status, out), (0, f"orbelin-tool {VERSION}\n"))

    def test_desktop_entry_and_metainfo_validate(self):
        status, out = run("desktop-file-validate", os.path.join(self.root, f"usr/share/applications/{APP_ID}.desktop"))
        self.assertEqual(status, 0, out)
        status, out = run("appstreamcli", "validate", "--no-net",
                          os.path.join(self.root, f"usr/share/metainfo/{APP_ID}.metainfo.xml"))
        self.assertEqual(status, 0, out)
        with open(os.path.join(self.root, f"usr/share/metainfo/{APP_ID}.metainfo.xml"), encoding="utf-8") as file:
            self.assertIn("<project_license>GPL-3.0-or-later</project_license>", file.read())

    def test_manual_pages_follow_the_help(self):
        for program, option in [("orbelin", "--no-notifications"), ("orbelin-tool", "--version")]:
            with gzip.open(os.path.join(self.root, f"usr/share/man/man1/{program}.1.gz"), "rt") as page:
                text = page.read()
            for section in ["NAME", "SYNOPSIS", "OPTIONS", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"]:
                self.assertRegex(text, rf'(?m)^\.SH "?{section}"?$', f"{program}(1) lacks {section}")
            # Every option and variable of --help is in the page (help2man
            # writes a minus sign as \-).
            status, usage = run(os.path.join(self.root, f"usr/bin/{program}"), "--help")
            self.assertEqual(status, 0, usage)
            page_text = text.replace("\\-", "-")
            for word in usage.split():
                if word.startswith("--") or (word.isupper() and "_" in word):
                    self.assertIn(word.strip(","), page_text, f"{program}(1) lacks {word}")
            self.assertIn(option, page_text)
            rendered = subprocess.run(["man", "--warnings", "-l", "-Tutf8",
                                       os.path.join(self.root, f"usr/share/man/man1/{program}.1.gz")],
                                      capture_output=True, text=True, check=False)
            self.assertEqual((rendered.returncode, rendered.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
