"""scripts/randplay.py against a stand-in game: how it sorts runs and how it shrinks a finding.

The stand-in reads the input script like the game, writes a frame file every 20 frames and a log,
and fails in the way its script's lines ask once both trigger lines have been played.
"""

import contextlib
import importlib.util
import io
import os
import stat
import sys
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
spec = importlib.util.spec_from_file_location("randplay", REPO / "scripts" / "randplay.py")
randplay = importlib.util.module_from_spec(spec)
spec.loader.exec_module(randplay)

# A line "N down F9" arms the stand-in; a later "N text FAULT" makes it fail as FAULT says.
FAKE_GAME = r'''#!%s
import os, signal, sys, time
args = sys.argv[1:]
root, frames = args[args.index("--root") + 1], int(args[args.index("--frames") + 1])
lines = [l.strip().split(None, 2) for l in open(os.environ["THV_INPUT_SCRIPT"], encoding="utf-8") if l.strip()]
os.makedirs(os.path.join(root, "log"), exist_ok=True)
log = open(os.path.join(root, "log", "thv.log"), "w")
log.write("Thornvast\n")
if any(n != "system.sav" for n in os.listdir(os.path.join(root, "save"))):
    sys.exit(4)
armed = False
for frame in range(1, frames + 1):
    if frame %% 20 == 0:
        open(os.path.join(os.environ["THV_FRAME_DIR"], "frame%%05d.png" %% frame), "w").close()
    for l in lines:
        if int(l[0]) != frame:
            continue
        if l[1:] == ["down", "F9"]:
            armed = True
        elif armed and l[1] == "text":
            fault = l[2].strip()
            if fault == "asan":
                sys.stderr.write("==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x1\n"
                                 "    #0 0x4 in bren::CNode::Get() const ../framework/scene/node.cpp:9\n"
                                 "    #1 0x5 in main ../game/app/main.cpp:3\n")
                sys.exit(1)
            if fault == "ubsan":
                sys.stderr.write("/src/game/a.cpp:7:3: runtime error: signed integer overflow\n")
                os.kill(os.getpid(), signal.SIGABRT)
            if fault == "segv":
                os.kill(os.getpid(), signal.SIGSEGV)
            if fault == "exit":
                sys.exit(3)
            if fault == "hang":
                time.sleep(3600)
            if fault == "log":
                log.write("Failed TaskChange To:100\n")
                log.write("network error:10061\n")
log.close()
'''


class RandPlay(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        base = Path(self.dir.name)
        self.game = base / "thv"
        self.game.write_text(FAKE_GAME % sys.executable)
        self.game.chmod(self.game.stat().st_mode | stat.S_IXUSR)
        sample = base / "sample"
        (sample / "save").mkdir(parents=True)
        (sample / "save" / "system.sav").write_text("s")
        (sample / "save" / "rowan.sav").write_text("u")  # a user: the copies must be without
        (sample / "input00.ini").write_text("[Keyboard]\nUP=UP\nA=Z\n")
        (sample / "log").mkdir()

    def tearDown(self):
        self.dir.cleanup()

    def run_tool(self, script_lines, *extra):
        script = Path(self.dir.name) / "case.input"
        script.write_text("".join(l + "\n" for l in script_lines))
        out = Path(self.dir.name) / "out"
        argv = ["--binary", str(self.game), "--replay", str(script), "--out", str(out), "--stories", ""] + list(extra)
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            code = randplay.main(argv)
        return code, printed.getvalue(), out / "case"

    def test_sorts_each_kind_of_run(self):
        cases = [  # the fault, the verdict and what its detail says, the exit status with --strict-log
            ("none", "clean", "", 0),
            ("asan", "sanitizer", "AddressSanitizer heap-use-after-free in bren::CNode::Get (node.cpp:9)", 1),
            ("ubsan", "sanitizer", "runtime error at a.cpp:7:3", 1),
            ("segv", "signal", "SIGSEGV", 1),
            ("exit", "exit", "exit code 3", 1),
            ("log", "log", "Failed TaskChange To:100", 1),
            ("hang", "hang", "no new frame for 2 s after frame 40", 1),
        ]
        for fault, verdict, detail, status in cases:
            with self.subTest(fault=fault):
                stall = "2" if fault == "hang" else "120"
                code, printed, _ = self.run_tool(["30 down F9", "31 up F9", "45 text " + fault], "--frames", "100",
                                                 "--no-shrink", "--strict-log", "--stall", stall)
                self.assertIn("case: %s%s" % (verdict, " (%s)" % detail if detail else ""), printed)
                self.assertEqual(code, status)

    def test_a_log_error_fails_only_when_strict(self):
        code, printed, _ = self.run_tool(["30 down F9", "45 text log"], "--frames", "100", "--no-shrink")
        self.assertIn("case: log (Failed TaskChange To:100)", printed)
        self.assertEqual(code, 0)

    def test_shrinks_to_the_lines_the_fault_needs(self):
        noise = ["%d down %s" % (f, k) for f, k in zip(range(5, 400, 7), ["RETURN", "ESCAPE", "UP", "Z"] * 20)]
        lines = sorted(noise + ["120 down F9", "250 text asan"], key=lambda l: int(l.split()[0]))
        code, printed, finding = self.run_tool(lines, "--frames", "600", "--jobs", "2")
        self.assertEqual(code, 1)
        shrunk = [l for l in (finding / "shrunk.input").read_text().splitlines() if not l.startswith("#")]
        self.assertEqual(shrunk, ["120 down F9", "250 text asan"])
        # The frames after the fault are cut too: the shrunk run stops a few frame files past it.
        self.assertIn("play with --frames 300", (finding / "shrunk.input").read_text())
        self.assertIn("heap-use-after-free", (finding / "stderr.txt").read_text())

    def test_made_scripts_follow_their_seed(self):
        sample = Path(self.dir.name) / "sample"
        stories = sorted((REPO / "tests" / "playthrough").glob("*.input"))
        one = randplay.generate(5, 900, sample, stories)
        self.assertEqual(one, randplay.generate(5, 900, sample, stories))
        self.assertNotEqual(one, randplay.generate(6, 900, sample, stories))
        # Every seed's lines parse back as themselves, in frame order, with text that fits on a line.
        for seed in range(1, 40):
            _, lines = randplay.generate(seed, 900, sample, stories)
            self.assertEqual([randplay.parse_line(randplay.format_line(a)) for a in lines], lines)
            self.assertEqual([a[0] for a in lines], sorted(a[0] for a in lines))


if __name__ == "__main__":
    unittest.main()
