#!/usr/bin/env python3
"""Random play: seeded random input scripts played on fresh copies of the sample.

Each run makes an input script (the THV_INPUT_SCRIPT format) from its seed: the keys the sample
binds (input00.ini, input01.ini) and the game's own keys, weighted toward RETURN and ESCAPE so
menus open and close, text in several scripts and lengths, pad bits, alone or after a cut-off
prefix of one of the stories (tests/playthrough/*.input). It plays the script on a copy of the
sample without its users, on the fixed clock, for --frames frames, and sorts the run:

  clean      the game ended by itself with exit 0 and no error in its log
  log        exit 0, but the log holds error lines (a failed load, an exception, a refusal)
  exit       another exit code
  signal     killed by a signal
  sanitizer  an AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer report on stderr
  hang       no new frame and no log growth for --stall seconds (or past the frames' whole limit)

A run that is not clean is a finding: its script is shrunk (delta debugging on its lines) to
the few lines that still give the same finding, and both are written to --out with the
game's stderr and log. The exit status is 1 when a run was not clean (a `log` run only when
--strict-log), so the script serves as a check.

  scripts/randplay.py --binary build-asan/thv --seed 1 --count 40 --frames 3000 --jobs 4 --out /tmp/rp
  scripts/randplay.py --binary build-asan/thv --replay finding.input --frames 900
"""

import argparse
import concurrent.futures
import contextlib
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent

# The game's own keys, beside those the key maps bind: menus, the pause and system menus,
# name entry, the combo key and the function keys.
GAME_KEYS = ["BACK", "TAB", "SPACE", "DELETE", "HOME", "END", "PRIOR", "NEXT", "INSERT", "CONTROL",
             "MENU", "1", "2", "3", "0"] + ["F%d" % n for n in range(1, 13)]
ARROWS = ["UP", "DOWN", "LEFT", "RIGHT"]

# Texts typed into whatever takes text (the name entry, the combo name, the board).
TEXTS = [
    "tester", "a", "Kail", "Mira", "hello world", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789",
    "<b>&amp;\"'", "%s%n%d", "../../save", "back\\slash", "  ", "tab\there",
    "てすと", "勇者カイル", "ひらがなカタカナ漢字", "ｶﾀｶﾅ", "表示能力ソ", "〜～ー―",
    "café", "Zoë", "Ñandú", "Ångström", "naïve façade", "e\u0301", "Ærøskøbing",
    "😀", "👍🏽", "👨\u200d👩\u200d👧", "🏳\ufe0f\u200d🌈", "a😀b",
    "Привет", "Ελληνικά", "한글", "שלום", "中文字符", "\u200b", "\ufeff",
]

SANITIZER = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|"
                       r"SUMMARY: UndefinedBehaviorSanitizer|WARNING: ThreadSanitizer")
LOG_ERROR = re.compile(r"error:|Exception|Failed|NotFound|DetectError")
LOG_IGNORED = re.compile(r"network error:")  # the sample names a service that is not running
FRAME_FILE = re.compile(r"frame(\d+)\.png$")
FRAME_EVERY = 20


# --- input scripts -------------------------------------------------------------------------

def bound_keys(sample):
    """The keyboard keys the sample's key maps bind, by player."""
    maps = []
    for name in ("input00.ini", "input01.ini"):
        keys = []
        path = Path(sample) / name
        if path.exists():
            section = ""
            for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
                line = line.strip()
                if line.startswith("["):
                    section = line.strip("[]")
                elif "=" in line and section in ("Keyboard", "Input") and not line.startswith(";"):
                    key = line.split("=", 1)[1].strip()
                    if key and not key.startswith("PAD_"):
                        keys.append(key)
        maps.append(keys)
    return maps


def read_story(path):
    """A story's action lines as (frame, verb, argument), without its kept frames and quit."""
    lines = []
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        parsed = parse_line(line)
        if parsed and parsed[1] not in ("keep", "quit"):
            lines.append(parsed)
    return lines


def parse_line(line):
    """(frame, verb, argument) as the game reads a line: the argument keeps all but its leading blanks."""
    line = line.rstrip("\r\n").lstrip(" \t")
    if not line or line.startswith("#"):
        return None
    m = re.match(r"(\d+)[ \t]+(\S+)[ \t]*(.*)$", line)
    return (int(m.group(1)), m.group(2), m.group(3)) if m else None


def format_line(action):
    frame, verb, arg = action
    return "%d %s %s" % (frame, verb, arg) if arg else "%d %s" % (frame, verb)


def pick(rng, table):
    total = sum(w for w, _ in table)
    x = rng.uniform(0, total)
    for w, v in table:
        x -= w
        if x <= 0:
            return v
    return table[-1][1]


def random_text(rng):
    base = rng.choice(TEXTS)
    length = pick(rng, [(6, 0), (3, 1), (1, 4), (0.3, 30)])  # 0: as it is
    if length:
        base = "".join(rng.choice(TEXTS) for _ in range(length))
    # one line of the script, and what the game reads of it (it drops leading blanks)
    return base.replace("\n", " ").replace("\r", " ").lstrip(" \t") or "a"


def generate(seed, frames, sample, stories):
    """The script of one seed: (header comment lines, action lines)."""
    rng = random.Random(seed)
    player1, player2 = bound_keys(sample)
    keys = [(22, ["RETURN"]), (10, ["ESCAPE"]), (24, ARROWS), (24, player1 or ["Z", "X"]),
            (8, player2 or ["Q"]), (12, GAME_KEYS)]
    actions = []
    header = ["# randplay seed %d, %d frames" % (seed, frames)]
    start = rng.randint(1, 220)
    if stories and rng.random() < 0.6:
        story = rng.choice(stories)
        lines = read_story(story)
        last = min(lines[-1][0], int(frames * 0.75)) if lines else 0
        if last > lines[0][0]:
            cut = rng.randint(lines[0][0], last)
            prefix = [a for a in lines if a[0] <= cut]
            actions.extend(prefix)
            held = set()
            for _, verb, arg in prefix:
                if verb == "down":
                    held.add(arg)
                elif verb == "up":
                    held.discard(arg)
            actions.extend((cut + 1, "up", k) for k in sorted(held))
            start = cut + 2
            header.append("# after %s to frame %d" % (story.name, cut))
    t = start
    while t < frames - 5:
        kind = pick(rng, [(80, "key"), (7, "text"), (10, "pad"), (3, "stuck")])
        if kind in ("key", "stuck"):
            key = rng.choice(pick(rng, keys))
            actions.append((t, "down", key))
            if kind == "key":
                hold = pick(rng, [(4, (1, 1)), (4, (2, 10)), (2, (11, 90))])
                actions.append((t + rng.randint(*hold), "up", key))
        elif kind == "text":
            actions.append((t, "text", random_text(rng)))
        else:
            bits = pick(rng, [(5, 1 << rng.randint(0, 3)), (4, 1 << rng.randint(4, 15)),
                              (2, rng.randint(1, 0xFFFF))])
            actions.append((t, "pad", str(bits)))
            actions.append((t + rng.randint(1, 40), "pad", "0"))
        t += rng.randint(*pick(rng, [(20, (1, 3)), (50, (4, 15)), (25, (16, 60)), (5, (61, 200))]))
    actions.sort(key=lambda a: a[0])
    return header, actions


# --- runs ----------------------------------------------------------------------------------

class Result:
    def __init__(self):
        self.verdict = "clean"
        self.detail = ""
        self.code = None
        self.frames = 0       # the last frame seen
        self.stderr = ""
        self.log = ""
        self.log_errors = []
        self.seconds = 0.0

    def signature(self):
        """What a shrunk script must still show to count as the same finding."""
        if self.verdict == "log":
            return ("log", re.sub(r"\d+", "N", self.log_errors[0]))
        return (self.verdict, self.detail)

    def failed(self, strict_log):
        return self.verdict not in ("clean",) and (strict_log or self.verdict != "log")


def sanitizer_detail(stderr):
    """The report's kind and the first frame in the project's own code."""
    kind = ""
    for line in stderr.splitlines():
        m = re.search(r"ERROR: (\w+Sanitizer): ([\w-]+)", line)
        if m:
            kind = "%s %s" % (m.group(1), m.group(2))
            break
        m = re.search(r"(\S+:\d+:\d+): runtime error: (.*)", line)
        if m:
            kind = "runtime error at %s" % m.group(1).split("/")[-1]
            break
        if "ERROR: LeakSanitizer" in line:
            kind = "LeakSanitizer"
            break
    where = ""
    for line in stderr.splitlines():
        m = re.match(r"\s*#\d+ 0x[0-9a-f]+ in (.*) (\S+)$", line)
        if m and re.match(r"(.*/)?(framework|game|platform)/", m.group(2)):
            where = "%s (%s)" % (m.group(1).split("(")[0], m.group(2).split("/")[-1])
            break
    return ("%s in %s" % (kind, where)) if where else kind


def last_frame(folder):
    best = 0
    try:
        for name in os.listdir(folder):
            m = FRAME_FILE.match(name)
            if m:
                best = max(best, int(m.group(1)))
    except OSError:
        pass
    return best


def fresh_copy(sample, work, keep_users, port):
    root = Path(work) / "root"
    shutil.copytree(sample, root, symlinks=True)
    shutil.rmtree(root / "log", ignore_errors=True)
    ini = root / "network.ini"
    if port and ini.exists():
        ini.write_bytes(ini.read_bytes().replace(b"127.0.0.1:18080", b"127.0.0.1:%d" % port))
    if not keep_users:
        for path in (root / "save").rglob("*"):
            if path.is_file() and path.name != "system.sav":
                path.unlink()
    return root


def play(args, lines, frames, label):
    """Plays the action lines on a fresh copy; the Result."""
    work = Path(tempfile.mkdtemp(prefix="randplay-", dir=args.work))
    result = Result()
    try:
        root = fresh_copy(args.sample, work, args.keep_users, args.port)
        script = work / "play.input"
        script.write_text("".join(format_line(a) + "\n" for a in lines), encoding="utf-8")
        dump = work / "frames"
        dump.mkdir()
        env = dict(os.environ)
        env.update({"THV_FIXED_CLOCK": "1", "THV_INPUT_SCRIPT": str(script), "THV_FRAME_DIR": str(dump),
                     "THV_FRAME_EVERY": str(FRAME_EVERY)})
        for name, value in (("SDL_VIDEODRIVER", "offscreen"), ("SDL_AUDIODRIVER", "dummy"), ("TZ", "UTC"),
                            ("LP_NUM_THREADS", "0"),
                            ("GLIBC_TUNABLES", "glibc.malloc.trim_threshold=1073741824"),
                            # a hang is ended by SIGABRT: under ASan that prints where it was
                            ("ASAN_OPTIONS", "handle_abort=1"),
                            # as tests/CMakeLists.txt's THV_LSAN_OPTIONS (why: there)
                            ("LSAN_OPTIONS", "suppressions=%s:intercept_tls_get_addr=0"
                             % (REPO / "tests" / "lsan.supp"))):
            env.setdefault(name, value)
        err_path = work / "stderr.txt"
        start = time.monotonic()
        with open(err_path, "wb") as err, open(os.devnull, "wb") as out:
            proc = subprocess.Popen([args.binary, "--root", str(root), "--frames", str(frames)], cwd=work,
                                    stdout=out, stderr=err, env=env, start_new_session=True)
            limit = args.base_limit + frames * args.frame_limit
            progress, moved = None, start
            hung = ""
            while proc.poll() is None:
                time.sleep(0.25)
                log = root / "log" / "thv.log"
                now_progress = (last_frame(dump), log.stat().st_size if log.exists() else 0)
                now = time.monotonic()
                if now_progress != progress:
                    progress, moved = now_progress, now
                if now - moved > args.stall:
                    hung = "no new frame for %d s after frame %d" % (args.stall, progress[0])
                elif now - start > limit:
                    hung = "past the limit of %d s at frame %d" % (limit, progress[0])
                if hung:
                    os.killpg(proc.pid, signal.SIGABRT)
                    try:
                        proc.wait(30)
                    except subprocess.TimeoutExpired:
                        os.killpg(proc.pid, signal.SIGKILL)
                        proc.wait()
                    break
        result.seconds = time.monotonic() - start
        result.code = proc.returncode
        result.frames = max(last_frame(dump), frames if proc.returncode == 0 and not hung else 0)
        result.stderr = err_path.read_bytes().decode("utf-8", "replace")
        log = root / "log" / "thv.log"
        result.log = log.read_bytes().decode("cp932", "replace").replace("\r\n", "\n") if log.exists() else ""
        result.log_errors = [l.strip() for l in result.log.splitlines()
                             if LOG_ERROR.search(l) and not LOG_IGNORED.search(l)]
        if hung:
            result.verdict, result.detail = "hang", hung
            result.frames = last_frame(dump)
        elif SANITIZER.search(result.stderr):
            result.verdict, result.detail = "sanitizer", sanitizer_detail(result.stderr)
        elif proc.returncode < 0:
            result.verdict, result.detail = "signal", signal.Signals(-proc.returncode).name
        elif proc.returncode != 0:
            result.verdict, result.detail = "exit", "exit code %d" % proc.returncode
        elif result.log_errors:
            result.verdict, result.detail = "log", result.log_errors[0]
        if result.verdict == "clean" and proc.returncode == 0 and last_frame(dump) + FRAME_EVERY < frames:
            result.frames = last_frame(dump)  # it quit early (a menu's quit)
    finally:
        if args.keep_work:
            print("%s: work folder %s" % (label, work), flush=True)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return result


def start_service(args):
    """The online service the copies name: none (the sample's port, where nothing answers), the
    stand-in service (tools/netservice) or a listener that takes requests and never answers."""
    args.port = 0
    if args.service == "on":
        port_file = Path(tempfile.mkdtemp(prefix="randplay-service-", dir=args.work)) / "port"
        proc = subprocess.Popen([args.netservice, "--port", "0", "--replies", str(REPO / "tools" / "netservice" / "replies"),
                                 "--requests", "1000000", "--seconds", "86400", "--port-file", str(port_file)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            if port_file.exists() and port_file.read_text().strip():
                args.port = int(port_file.read_text())
                break
            time.sleep(0.05)
        return proc.terminate
    if args.service == "silent":
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(64)
        args.port = listener.getsockname()[1]
        held = []

        def take():
            while True:
                try:
                    held.append(listener.accept()[0])
                except OSError:
                    return
        threading.Thread(target=take, daemon=True).start()
        return listener.close
    return lambda: None


# --- shrinking -----------------------------------------------------------------------------

def shrink(args, lines, frames, first, pool, label):
    """Delta debugging on the lines: the fewest lines (within --shrink-runs runs) that still give
    the first result's finding, and the frames they need."""
    want = first.signature()
    runs = 0

    def same(candidate, n):
        nonlocal runs
        runs += 1
        return play(args, candidate, n, label).signature() == want

    # Lines after the fault cannot have caused it, nor frames long after it.
    if first.verdict != "hang" and first.frames:
        n = min(frames, first.frames + 3 * FRAME_EVERY)
        cut = [a for a in lines if a[0] <= n]
        if (cut != lines or n != frames) and same(cut, n):
            lines, frames = cut, n
    chunks = 2
    while len(lines) >= 2 and runs < args.shrink_runs:
        size = (len(lines) + chunks - 1) // chunks
        parts = [lines[i:i + size] for i in range(0, len(lines), size)]
        candidates = [[a for j, p in enumerate(parts) if j != i for a in p] for i in range(len(parts))]
        found = None
        for batch in range(0, len(candidates), args.jobs):
            group = candidates[batch:batch + args.jobs]
            if runs + len(group) > args.shrink_runs:
                break
            hits = list(pool.map(lambda c: same(c, frames), group))
            for c, hit in zip(group, hits):
                if hit:
                    found = c
                    break
            if found is not None:
                break
        if found is not None:
            lines = found
            chunks = max(chunks - 1, 2)
        elif chunks >= len(lines):
            break
        else:
            chunks = min(chunks * 2, len(lines))
    return lines, frames, runs


# --- the driver ----------------------------------------------------------------------------

def write_finding(args, name, header, lines, frames, result, shrunk):
    folder = Path(args.out) / name
    folder.mkdir(parents=True, exist_ok=True)
    text = "\n".join(header) + "\n" + "".join(format_line(a) + "\n" for a in lines)
    (folder / "play.input").write_text(text, encoding="utf-8")
    (folder / "stderr.txt").write_text(result.stderr, encoding="utf-8")
    (folder / "thv.log").write_text(result.log, encoding="utf-8")
    summary = ["%s: %s (%s), %d frames of %d" % (name, result.verdict, result.detail, result.frames, frames)]
    summary += ["log: " + e for e in result.log_errors[:10]]
    if shrunk:
        s_lines, s_frames, runs, s_result = shrunk
        (folder / "shrunk.input").write_text(
            "# shrunk from %s in %d runs: play with --frames %d\n" % (name, runs, s_frames) +
            "".join(format_line(a) + "\n" for a in s_lines), encoding="utf-8")
        if s_result is not None:
            (folder / "shrunk-stderr.txt").write_text(s_result.stderr, encoding="utf-8")
        summary.append("shrunk to %d lines, --frames %d, in %d runs" % (len(s_lines), s_frames, runs))
    (folder / "summary.txt").write_text("\n".join(summary) + "\n", encoding="utf-8")


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--binary", default=str(REPO / "build" / "thv"), help="the game (default build/thv)")
    p.add_argument("--sample", help="the sample folder (default: sample beside the binary)")
    p.add_argument("--seed", type=int, default=1, help="the first seed")
    p.add_argument("--count", type=int, default=1, help="how many seeds from --seed")
    p.add_argument("--seeds", help="a comma-separated list of seeds instead of --seed/--count")
    p.add_argument("--replay", help="play this input script instead of made ones")
    p.add_argument("--frames", type=int, default=900, help="frames a run plays (--frames of the game)")
    p.add_argument("--jobs", type=int, default=1, help="runs at a time")
    p.add_argument("--out", help="folder for findings (scripts, shrunk scripts, stderr, log)")
    p.add_argument("--work", help="folder for the runs' sample copies (default: the system's temp)")
    p.add_argument("--stories", default=str(REPO / "tests" / "playthrough"), help="folder of story scripts")
    p.add_argument("--service", choices=("off", "on", "silent"), default="off",
                   help="the online service: none, the stand-in (tools/netservice) or one that never answers")
    p.add_argument("--netservice", help="the stand-in service (default: tools/netservice beside the binary)")
    p.add_argument("--keep-users", action="store_true", help="leave the sample's user saves in the copies")
    p.add_argument("--keep-work", action="store_true", help="keep each run's folder")
    p.add_argument("--strict-log", action="store_true", help="count error lines in the log as a failure")
    p.add_argument("--no-shrink", action="store_true", help="do not shrink findings")
    p.add_argument("--shrink-runs", type=int, default=120, help="runs a finding's shrinking may take")
    p.add_argument("--stall", type=float, default=300, help="seconds without a new frame that make a hang")
    p.add_argument("--base-limit", type=float, default=300, help="seconds a run may take besides --frame-limit")
    p.add_argument("--frame-limit", type=float, default=1.0, help="seconds a run may take per frame")
    p.add_argument("--print-script", action="store_true", help="print the seeds' scripts and stop")
    args = p.parse_args(argv)
    args.binary = str(Path(args.binary).resolve())
    args.sample = str(Path(args.sample).resolve() if args.sample else Path(args.binary).parent / "sample")
    args.jobs = max(1, args.jobs)
    args.netservice = args.netservice or str(Path(args.binary).parent / "tools" / "netservice")
    stories = sorted(Path(args.stories).glob("*.input")) if args.stories else []

    plans = []
    if args.replay:
        lines = [a for a in map(parse_line, Path(args.replay).read_text(encoding="utf-8").splitlines()) if a]
        plans.append((Path(args.replay).stem, ["# replay of %s" % args.replay], lines))
    else:
        seeds = [int(s) for s in args.seeds.split(",")] if args.seeds else range(args.seed, args.seed + args.count)
        for seed in seeds:
            header, lines = generate(seed, args.frames, args.sample, stories)
            plans.append(("seed-%d" % seed, header, lines))
    if args.print_script:
        for name, header, lines in plans:
            print("\n".join(header))
            print("".join(format_line(a) + "\n" for a in lines), end="")
        return 0

    failures = 0
    played = 0
    started = time.monotonic()
    stop_service = start_service(args)
    with contextlib.ExitStack() as stack, concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        stack.callback(stop_service)
        futures = {pool.submit(play, args, lines, args.frames, name): (name, header, lines)
                   for name, header, lines in plans}
        results = []
        for future in concurrent.futures.as_completed(futures):
            name, header, lines = futures[future]
            result = future.result()
            played += result.frames
            print("%s: %s%s, %d frames, %.0f s%s" % (name, result.verdict,
                  " (%s)" % result.detail if result.detail else "", result.frames, result.seconds,
                  "".join("\n  " + header[i] for i in range(1, len(header)))), flush=True)
            results.append((name, header, lines, result))
        for name, header, lines, result in sorted(results, key=lambda r: r[0]):
            if result.verdict == "clean":
                continue
            if result.failed(args.strict_log):
                failures += 1
            shrunk = None
            if not args.no_shrink and result.failed(args.strict_log):
                s_lines, s_frames, runs = shrink(args, lines, args.frames, result, pool, name)
                check = play(args, s_lines, s_frames, name)
                shrunk = (s_lines, s_frames, runs, check)
                print("%s: shrunk to %d lines (--frames %d) in %d runs%s" % (
                    name, len(s_lines), s_frames, runs,
                    "" if check.signature() == result.signature() else ", which no longer shows it"), flush=True)
            if args.out:
                write_finding(args, name, header, lines, args.frames, result, shrunk)
    print("%d runs, %d frames played in %.0f s, %d not clean" % (len(plans), played,
          time.monotonic() - started, failures), flush=True)
    if failures and not args.replay:
        print("to play one again and shrink it: %s --binary %s --frames %d --seeds N --out DIR" % (
              Path(__file__).resolve(), args.binary, args.frames), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
