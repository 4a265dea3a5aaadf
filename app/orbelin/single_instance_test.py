#!/usr/bin/python3
"""One Orbelin per session, tried as a user would: the real executable twice on
one session bus and one X server (run under dbus-run-session and xvfb-run),
then once more without a session bus. Usage: single_instance_test.py ORBELIN"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

ORBELIN = sys.argv.pop(1) if len(sys.argv) > 1 else "orbelin"
APP_ID = "app.orbelin.Orbelin"
LIMIT_S = 60

# Offline: nothing listens on port 9, and the catalogue stays the built-in one.
ENV = dict(os.environ, MISSIONS_CONFIG_URL="", NO_COLOR="1",
           ORBELIN_HORIZONS_URL="http://127.0.0.1:9/api/horizons.api",
           ORBELIN_DSN_URL="http://127.0.0.1:9/dsn/data/dsn.xml")


def wait_until(what, check, limit_s=LIMIT_S):
    deadline = time.monotonic() + limit_s
    while not check():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


def name_has_owner(name):
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                          "--object-path", "/org/freedesktop/DBus",
                          "--method", "org.freedesktop.DBus.NameHasOwner", name],
                         capture_output=True, text=True, check=False)
    return out.stdout.strip() == "(true,)"


def viewable(window_id):
    info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True, check=False).stdout
    return "Map State: IsViewable" in info


def orbelin_windows():
    """Top-level windows of Orbelin's class shown on the X server (GTK's
    unmapped client leader window carries the class too)."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True,
                          check=True).stdout
    return [line for line in tree.splitlines()
            if f'"{APP_ID}"' in line and '"Orbelin"' in line and viewable(line.split()[0])]


class Launch:
    """One orbelin process whose log goes to a file."""

    def __init__(self, env=ENV):
        self.log = tempfile.NamedTemporaryFile(prefix="orbelin-", suffix=".log")
        self.process = subprocess.Popen([ORBELIN], env=env, stdout=self.log, stderr=subprocess.STDOUT)

    def text(self):
        with open(self.log.name, encoding="utf-8", errors="replace") as log:
            return log.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=LIMIT_S)
        self.log.close()


class SingleInstance(unittest.TestCase):
    def test_second_start_brings_the_first_window_forward_and_ends(self):
        first = Launch()
        try:
            wait_until("the first instance on the bus", lambda: name_has_owner(APP_ID))
            wait_until("the first window", lambda: len(orbelin_windows()) == 1)
            second = Launch()
            try:
                self.assertEqual(second.process.wait(timeout=LIMIT_S), 0, second.text())
                self.assertIn("running already", second.text())
                self.assertNotIn("Loaded", second.text())  # no data service of its own
            finally:
                second.stop()
            wait_until("the first window to come forward",
                       lambda: "Started again: bringing the window forward" in first.text())
            self.assertIsNone(first.process.poll(), "the first instance ended")
            self.assertEqual(len(orbelin_windows()), 1, orbelin_windows())
        finally:
            first.stop()

    def test_without_a_session_bus_it_starts_and_says_why(self):
        env = dict(ENV, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/orbelin-test-bus")
        alone = Launch(env)
        try:
            wait_until("the reason in the log", lambda: "No session bus" in alone.text())
            wait_until("the service to start", lambda: "Loaded 13 bundled missions" in alone.text())
            self.assertIsNone(alone.process.poll(), alone.text())
        finally:
            alone.stop()

    def test_help_and_version_need_no_bus_and_show_no_window(self):
        env = dict(ENV, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/orbelin-test-bus", DISPLAY="")
        version = subprocess.run([ORBELIN, "--version"], env=env, capture_output=True, text=True, timeout=LIMIT_S)
        self.assertEqual((version.returncode, version.stdout), (0, "orbelin 0.4.7\n"))
        usage = subprocess.run([ORBELIN, "--help"], env=env, capture_output=True, text=True, timeout=LIMIT_S)
        self.assertEqual(usage.returncode, 0)
        self.assertIn("--no-notifications", usage.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
