#!/usr/bin/python3
"""The rounds of tools/exit-check, run inside its private session bus (and X server).

Starts the accessibility bus and a listener for its events, then runs the rounds, each against the
stand-in services through the program's test-control channel, and prints a count per way a run ended.
With --listen it is that listener: it registers for the accessibility events, says "listening" and,
when terminated, how many events it heard.
"""
import argparse
import collections
import os
import select
import shutil
import signal
import subprocess
import sys
import threading
import time

AUTHORISE = "Authorise Kestrune to Post to Your Twitter Account"
MAIN = "Update Twitter Status"
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def listen():
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib

    heard = [0]

    def on_event(event):
        heard[0] += 1
        # As a screen reader does: ask the source about itself, over the bus, while the program runs.
        try:
            if event.source is not None:
                event.source.get_name()
                event.source.get_role_name()
        except GLib.Error:
            pass

    listener = Atspi.EventListener.new(on_event)
    for kind in ("object:", "window:", "focus:"):
        listener.register(kind)

    def stop():
        print("heard %d events" % heard[0], flush=True)
        Atspi.event_quit()
        return GLib.SOURCE_REMOVE

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, stop)
    print("listening", flush=True)
    Atspi.event_main()


def accessibility_bus_ready(timeout):
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            reply = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                  GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NO_AUTO_START, 1000, None)
            if reply.unpack()[0]:
                return True
        except GLib.Error:
            pass
        time.sleep(0.2)
    return False


class Stuck(Exception):
    pass


class Program:
    """The program under the test-control channel: one command line in, its answer line out."""

    def __init__(self, binary, env, log):
        self.process = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log,
                                        env=env, start_new_session=True)
        self.buffer = b""

    def _line(self, deadline):
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode("utf-8", "replace")

    def command(self, line, timeout=30):
        try:
            self.process.stdin.write((line + "\n").encode())
            self.process.stdin.flush()
        except OSError:
            return None
        deadline = time.monotonic() + timeout
        while True:
            answer = self._line(deadline)
            # Reports (dialogs and the like) come between the answers.
            if answer is None or answer.split("\t", 1)[0] in ("ok", "error", "pong"):
                return answer

    def wait_for(self, what, check, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if check():
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.2)
        raise Stuck(what)

    def end(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        finally:
            # Qt WebEngine's helper processes go with the group.
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except OSError:
                pass
            self.process.wait()


def one_round(binary, folder, config_home, base_env):
    os.makedirs(folder + "/data")
    os.makedirs(folder + "/home")
    os.makedirs(folder + "/runtime", mode=0o700)
    env = dict(base_env)
    env.setdefault("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu")
    env.update({
        "QTWEBENGINE_DISABLE_SANDBOX": "1",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "KESTRUNE_TEST_CONTROL": "1",
        "XDG_DATA_HOME": folder + "/data",
        "XDG_CONFIG_HOME": config_home,
        "XDG_RUNTIME_DIR": folder + "/runtime",
        "HOME": folder + "/home",
    })
    with open(folder + "/kestrune.log", "wb") as log:
        program = Program(binary, env, log)
        try:
            program.wait_for("the authorisation window",
                             lambda: AUTHORISE in (program.command("windows") or "").split("\t"), 60)

            def authorised():
                answer = program.command("label %s|sttAccessToken" % AUTHORISE) or ""
                return answer.startswith("ok\t") and len(answer) >= 3 + 5

            program.wait_for("the access token", authorised, 120)
            if program.command("close " + AUTHORISE) != "ok":
                raise Stuck("closing the authorisation window")
            program.wait_for("the main window", lambda: MAIN in (program.command("windows") or "").split("\t"), 30)
            if program.command("close " + MAIN) != "ok":
                raise Stuck("closing the main window")
        except Stuck as stuck:
            code = program.end(0)
            return "stuck waiting for %s (then %s)" % (stuck, describe(code))
        code = program.end(60)
        return "no end within 60 s" if code is None else describe(code)


def describe(code):
    if code is None:
        return "killed"
    if code < 0:
        return "signal %s" % signal.Signals(-code).name
    return "exit %d" % code


def start_standin(build, folder):
    standin = subprocess.Popen([build + "/bin/kestrune-standin", "--auto-approve", "--write-settings",
                                folder + "/config/Kestrune/Kestrune.conf"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    line = standin.stdout.readline().decode()
    if not line.startswith("standin listening on "):
        sys.exit("tools/exit-check: the stand-in services did not start")
    return standin


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--listen", action="store_true")
    parser.add_argument("--rounds", type=int, default=200)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--build", default="build")
    parser.add_argument("--work")
    args = parser.parse_args()
    if args.listen:
        return listen()

    build = os.path.abspath(args.build)
    launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    if not accessibility_bus_ready(15):
        sys.exit("tools/exit-check: the accessibility bus did not start")
    listener = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--listen"], stdout=subprocess.PIPE)
    if listener.stdout.readline().decode().strip() != "listening":
        sys.exit("tools/exit-check: the accessibility event listener did not start")

    counts = collections.Counter()
    failed = []
    lock = threading.Lock()
    next_round = iter(range(1, args.rounds + 1))

    def worker(index):
        folder = "%s/job-%d" % (args.work, index)
        standin = start_standin(build, folder)
        try:
            while True:
                with lock:
                    number = next(next_round, None)
                if number is None:
                    return
                round_folder = "%s/round-%d" % (folder, number)
                try:
                    outcome = one_round(build + "/bin/kestrune", round_folder, folder + "/config", os.environ)
                except Exception as error:  # the round still counts: a check that loses rounds hides them
                    outcome = "not run: %s" % error
                with lock:
                    counts[outcome] += 1
                    if outcome != "exit 0":
                        failed.append((number, outcome, round_folder + "/kestrune.log"))
                    print("round %d: %s" % (number, outcome), file=sys.stderr, flush=True)
                if outcome == "exit 0":
                    shutil.rmtree(round_folder, ignore_errors=True)
        finally:
            standin.stdin.close()
            standin.wait()

    workers = [threading.Thread(target=worker, args=(i,)) for i in range(1, args.jobs + 1)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()

    listener.send_signal(signal.SIGTERM)
    heard = listener.stdout.readline().decode().strip()
    listener.wait()
    launcher.terminate()
    launcher.wait()

    print("platform %s, %d rounds, the accessibility listener %s" %
          (os.environ.get("QT_QPA_PLATFORM", "?"), args.rounds, heard))
    for outcome, count in sorted(counts.items(), key=lambda item: -item[1]):
        print("%5d  %s" % (count, outcome))
    for number, outcome, log in failed:
        print("round %d: %s, log %s" % (number, outcome, log))
    return 0 if counts["exit 0"] == args.rounds else 1


if __name__ == "__main__":
    sys.exit(main())
