#!/usr/bin/env python3
"""Mutation run of degrib on GRIB files.

Mutates the seeds (the sample forecast and the files make_grib_seeds writes),
runs the sanitizer build's degrib on each mutant in probe mode over a fixed
zone, and sorts every run into one class:

  refused             exit 1 with one "degrib: ..." line and no table
  crash-eccodes       sanitizer report or signal, top of stack in ecCodes or its codecs
  crash-ours          sanitizer report or signal, top of stack in our code
  leak-eccodes        a leak allocated inside ecCodes, not matched by lsan.supp
                      (the runs take the slow unwinder, which sees through
                      ecCodes' frames, so the known leaks are matched and kept out)
  leak-ours           a leak allocated by our code
  hang                killed after the time limit (the stack is kept)
  usage               exit 2: a command-line fault, a fault of the driver
  ok                  exit 0, the table keeps its layout and agrees with ecCodes
  table-layout        exit 0 but the table breaks the layout the reader relies on
  table-disagrees     exit 0 but rows or values differ from ecCodes' own reading
                      (grib_reference: shortName 10u/10v, nearest-point search)
  unverified          exit 0, table in layout, but ecCodes' own reading failed
  failed-oddly        any other exit: a status other than 0, 1, 2, a table left
                      on failure, or standard error that is not one degrib line

Interesting mutants land in OUT/findings/CLASS/ with their standard error and
what the driver saw; OUT/summary.txt holds the table of outcomes.

    python3 fuzz/mutate_degrib.py [--runs N] [--jobs N] [--out DIR] ...
"""

import argparse
import collections
import concurrent.futures
import datetime
import json
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# The zone of the run: 48..44 N, 6 W..2 E, written as the window writes it.
ZONE_LATS = range(48, 43, -1)
ZONE_LONS = range(-6, 3)
LABELS = [f"{lat}/{lon}" for lat in ZONE_LATS for lon in ZONE_LONS]

# Grids whose winds degrib turns from the grid's axes to east and north.
TURNED_GRIDS = ("lambert", "polar_stereographic", "rotated_ll", "rotated_gg", "reduced_rotated_gg")

ECCODES_MODULES = ("libeccodes", "libopenjp2", "libaec", "libsz", "libpng", "libjasper",
                   "libz.so", "libopenjpeg")
SYSTEM_MODULES = ("libc.so", "libstdc++", "libm.so", "libgcc_s", "ld-linux", "libpthread")
RUNTIME_PREFIXES = ("__asan", "__interceptor", "__sanitizer", "__lsan", "__ubsan", "___interceptor",
                    "__cxa_throw", "__cxa_rethrow", "_Unwind", "operator new", "malloc", "calloc",
                    "realloc", "free", "operator delete")

WIND_LIMIT = 200.0  # m/s: the probe table reader refuses anything beyond


# ---------------------------------------------------------------- mutations

def grib_messages(data):
    """(offset, length) of each message found by its GRIB marker and length."""
    found = []
    at = data.find(b"GRIB")
    while at >= 0 and at + 16 <= len(data):
        edition = data[at + 7]
        if edition == 2:
            length = struct.unpack(">Q", data[at + 8:at + 16])[0]
        elif edition == 1:
            length = int.from_bytes(data[at + 4:at + 7], "big")
        else:
            length = 0
        if 16 <= length <= len(data) - at:
            found.append((at, length))
            at = data.find(b"GRIB", at + length)
        else:
            at = data.find(b"GRIB", at + 4)
    return found


def grib_sections(data, offset, length):
    """(number, start, length) of the sections of one message."""
    edition = data[offset + 7]
    sections = []
    if edition == 2:
        at = offset + 16
        while at + 5 <= offset + length - 4:
            size = int.from_bytes(data[at:at + 4], "big")
            if size < 5:
                break
            sections.append((data[at + 4], at, size))
            at += size
    elif edition == 1:
        at = offset + 8
        pds = int.from_bytes(data[at:at + 3], "big")
        sections.append((1, at, pds))
        flags = data[at + 7] if pds >= 8 else 0
        at += pds
        for number, present in ((2, flags & 0x80), (3, flags & 0x40), (4, True)):
            if present and at + 3 <= offset + length:
                size = int.from_bytes(data[at:at + 3], "big")
                if size < 3:
                    break
                sections.append((number, at, size))
                at += size
    return sections


INTERESTING_BYTES = (0x00, 0x01, 0x02, 0x7f, 0x80, 0xfe, 0xff)
INTERESTING_WORDS = (0, 1, 0x7fff, 0x8000, 0xffff, 0x7fffffff, 0x80000000, 0xffffffff, 254, 255,
                     360000000, 90000000, 0x80000000 | 90000000)
WMO_HEADER = b"\x01\r\r\n123\r\r\nYUXA98 KWBC 291200\r\r\n"


def mutate_bytes(rng, data, messages):
    """One mutation of a chosen kind; returns the new data and its name."""
    kinds = ["bitflip", "byte", "word", "header-field", "header-field", "header-field",
             "truncate", "delete", "duplicate-chunk", "insert", "message", "splice-junk"]
    kind = rng.choice(kinds)
    n = len(data)
    if n == 0:
        return bytearray(b"GRIB"), "empty"
    if kind == "bitflip":
        at = rng.randrange(n)
        data[at] ^= 1 << rng.randrange(8)
    elif kind == "byte":
        data[rng.randrange(n)] = rng.choice(INTERESTING_BYTES + (rng.randrange(256),))
    elif kind == "word":
        width = rng.choice((2, 4))
        at = rng.randrange(max(1, n - width))
        value = rng.choice(INTERESTING_WORDS) & ((1 << (8 * width)) - 1)
        data[at:at + width] = value.to_bytes(width, "big")
    elif kind == "header-field" and messages:
        offset, length = rng.choice(messages)
        sections = [s for s in grib_sections(data, offset, length) if s[0] != 7 and not
                    (data[offset + 7] == 1 and s[0] == 4)]
        if sections:
            number, start, size = rng.choice(sections)
            width = rng.choice((1, 1, 2, 4))
            at = start + rng.randrange(max(1, size - width))
            if rng.random() < 0.5:
                value = rng.choice(INTERESTING_WORDS + INTERESTING_BYTES)
            else:
                old = int.from_bytes(data[at:at + width], "big")
                value = old + rng.choice((-2, -1, 1, 2, 10, -10, 100))
            data[at:at + width] = (value & ((1 << (8 * width)) - 1)).to_bytes(width, "big")
            kind = f"header-field(s{number}+{at - start})"
    elif kind == "truncate":
        del data[rng.randrange(n):]
    elif kind == "delete":
        at = rng.randrange(n)
        del data[at:at + rng.choice((1, 2, 4, 16, 256))]
    elif kind == "duplicate-chunk":
        at = rng.randrange(n)
        size = rng.choice((1, 4, 16, 256))
        data[at:at] = data[at:at + size]
    elif kind == "insert":
        at = rng.randrange(n + 1)
        data[at:at] = bytes(rng.randrange(256) for _ in range(rng.choice((1, 4, 16))))
    elif kind == "message" and messages:
        offset, length = rng.choice(messages)
        action = rng.choice(("drop", "duplicate", "swap", "zeros-between", "wmo-between",
                             "break-marker"))
        if action == "drop":
            del data[offset:offset + length]
        elif action == "duplicate":
            data[offset:offset] = data[offset:offset + length]
        elif action == "swap" and len(messages) > 1:
            other = rng.choice(messages)
            a, b = sorted([(offset, length), other])
            if a[0] + a[1] <= b[0]:
                first, second = data[a[0]:a[0] + a[1]], data[b[0]:b[0] + b[1]]
                data[b[0]:b[0] + b[1]] = first
                data[a[0]:a[0] + a[1]] = second
        elif action == "zeros-between":
            data[offset:offset] = bytes(rng.choice((1, 4, 100)))
        elif action == "wmo-between":
            data[offset:offset] = WMO_HEADER
        elif action == "break-marker":
            data[offset + rng.randrange(4)] ^= 0x20
        kind = f"message-{action}"
    elif kind == "splice-junk" and messages:
        offset, length = rng.choice(messages)
        data[offset + length:offset + length] = bytes(rng.randrange(256)
                                                      for _ in range(rng.choice((3, 17, 64))))
    else:
        data[rng.randrange(n)] ^= 0xff
    return data, kind


def mutant(rng, seed_bytes):
    data = bytearray(seed_bytes)
    done = []
    for _ in range(rng.choice((1, 1, 1, 2, 2, 3, 4))):
        data, kind = mutate_bytes(rng, data, grib_messages(bytes(data)))
        done.append(kind)
    return bytes(data), done


# ----------------------------------------------------------- classification

FRAME = re.compile(r"^\s*#(\d+) 0x[0-9a-f]+\s+(?:in (.*?))?\s*(?:\((\S+?)\+0x[0-9a-f]+\))?"
                   r"(?:\s*\(BuildId: [0-9a-f]+\))?\s*$")


def frames_of(report):
    """(function, location) of each frame of the first stack in a report."""
    frames = []
    for line in report.splitlines():
        m = FRAME.match(line)
        if m:
            if m.group(1) == "0" and frames:
                break
            frames.append(((m.group(2) or "").strip(), m.group(3) or ""))
        elif frames and not line.strip():
            break
    return frames


def top_frame(frames):
    """The first frame outside the sanitizer runtime and the C and C++ runtimes."""
    for function, module in frames:
        if function.startswith(RUNTIME_PREFIXES) or "compiler-rt" in function:
            continue
        if module and any(lib in module for lib in SYSTEM_MODULES):
            continue
        if not module and ("/usr/include/c++" in function or "/bits/" in function):
            continue
        return function, module
    return ("", "")


def in_eccodes(frame):
    function, module = frame
    return any(lib in module for lib in ECCODES_MODULES) or bool(
        re.match(r"(grib_|codes_|jpc_|jp2_|opj_|aec_|png_)", function))


def named_caller(frames, top):
    """", in NAME": the first named function from the top frame on, where the
    top frame itself has no name (ecCodes' internal functions have none)."""
    if top[0]:
        return ""
    rest = frames[frames.index(top):] if top in frames else frames
    for function, module in rest:
        if function and not function.startswith(RUNTIME_PREFIXES):
            return f", in {describe((function, module))}"
    return ""


def describe(frame):
    function, module = frame
    where = function or "?"
    if module:
        where += f" ({os.path.basename(module)})"
    return re.sub(r"\s+/\S*/", " ", where)[:160]


def sanitizer_outcome(stderr):
    """(class, detail) for a run whose standard error holds a sanitizer report."""
    if "ERROR: LeakSanitizer" in stderr:
        leaks = re.split(r"\n(?=(?:Direct|Indirect) leak)", stderr)
        ours = None
        theirs = None
        for leak in leaks[1:]:
            top = top_frame(frames_of(leak))
            if in_eccodes(top):
                theirs = theirs or top
            else:
                ours = ours or top
        if ours:
            return "leak-ours", describe(ours)
        return "leak-eccodes", describe(theirs or ("", ""))
    m = re.search(r"(ERROR: AddressSanitizer: [^\n(]*|runtime error: [^\n]*|"
                  r"ERROR: \w+Sanitizer: [^\n]*)", stderr)
    report = stderr[m.start():] if m else stderr
    frames = frames_of(report)
    top = top_frame(frames)
    what = re.sub(r" on (unknown )?address 0x[0-9a-f]+.*", "", m.group(1) if m else "signal")
    what = re.sub(r"0x[0-9a-f]+", "0x…", what)
    cls = "crash-eccodes" if in_eccodes(top) else "crash-ours"
    return cls, f"{what[:90].strip()} at {describe(top)}{named_caller(frames, top)}"


def read_table(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def valid_time_text(text):
    try:
        datetime.datetime.strptime(text, "%Y%m%d%H%M")
        return True
    except ValueError:
        return False


VALUE = re.compile(r"^-?\d+\.\d\d$")


def check_layout(raw):
    """(rows, problem): the table's rows as (element, ref, valid, values), or the
    first way in which it breaks the layout the reader cuts."""
    if not raw.endswith(b"\r\n"):
        return None, "the table does not end with CR LF"
    try:
        text = raw.decode("ascii")
    except UnicodeDecodeError:
        return None, "the table holds bytes that are not ASCII"
    lines = text[:-2].split("\r\n")
    header = "element;unit;refTime;validTime;" + ";".join(LABELS)
    if lines[0] != header:
        return None, f"header differs: {lines[0][:80]!r}"
    rows = []
    for number, line in enumerate(lines[1:], start=2):
        fields = line.split(";")
        if len(fields) != 4 + len(LABELS):
            return None, f"line {number} has {len(fields)} fields, the header {4 + len(LABELS)}"
        element, unit, ref, valid = fields[:4]
        if element not in ("UGRD", "VGRD") or unit != "[m/s]":
            return None, f"line {number}: element or unit {element!r} {unit!r}"
        for name, t in (("reference", ref), ("valid", valid)):
            if not (len(t) == 12 and t.isdigit() and valid_time_text(t)):
                return None, f"line {number}: {name} time {t!r} is no date of twelve digits"
        values = []
        for v in fields[4:]:
            # A point outside the grid or missing: 9999, with the decimals asked for.
            if v == "9999" or (VALUE.match(v) and float(v) == 9999):
                values.append(None)
                continue
            if not VALUE.match(v) or abs(float(v)) > WIND_LIMIT:
                return None, f"line {number}: value {v[:40]!r}"
            values.append(float(v))
        rows.append((element, ref, valid, values))
    if not rows:
        return None, "the table has no rows"
    return rows, None


def parse_reference(text):
    fields = []
    for line in text.splitlines():
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "F":
            name, d_date, d_time, v_date, v_time, missing, alternate, grid, along_axes = parts[1:10]
            fields.append({"element": "UGRD" if name == "10u" else "VGRD",
                           "ref": f"{int(d_date):08d}{int(d_time):04d}",
                           "valid": f"{int(v_date):08d}{int(v_time):04d}",
                           "missing": float(missing), "points": [], "unread": None})
            # ecCodes 2.28's iterator reads every row in the same direction.
            if alternate == "1":
                fields[-1]["unread"] = "ecCodes' iterator ignores alternative row scanning"
            # degrib turns such winds to east and north; ecCodes gives them as stored.
            if along_axes == "1" and grid in TURNED_GRIDS:
                fields[-1]["unread"] = f"the winds follow the axes of the {grid} grid"
        elif parts[0] == "G" and fields:
            fields[-1]["unread"] = "ecCodes has no iterator for the grid: " + " ".join(parts[1:])
        elif parts[0] == "P" and fields:
            pairs = [(float(parts[i]), float(parts[i + 1])) for i in range(1, len(parts) - 1, 2)]
            fields[-1]["points"].append(pairs)
    return fields


def compare(rows, fields):
    """None when degrib's rows agree with ecCodes' fields, else the first difference."""
    if len(rows) != len(fields):
        return f"degrib wrote {len(rows)} rows, ecCodes reads {len(fields)} fields of 10u/10v"
    unread = None
    for number, (row, field) in enumerate(zip(rows, fields), start=2):
        element, ref, valid, values = row
        if (element, ref, valid) != (field["element"], field["ref"], field["valid"]):
            return (f"line {number}: degrib {element} {ref} {valid}, ecCodes "
                    f"{field['element']} {field['ref']} {field['valid']}")
        if field["unread"]:
            unread = unread or Unverified(f"line {number}: {field['unread']}")
            continue
        for label, value, near in zip(LABELS, values, field["points"]):
            if not near:
                if value is not None:
                    return f"line {number} at {label}: degrib {value}, ecCodes finds no point"
                continue
            closest = min(d for d, _ in near)
            # degrib rounds to the nearest row and column, ecCodes takes the
            # shortest great circle: for a point half way between rows (to a
            # rounding error) they pick either side, whose distances differ by
            # the convergence of the meridians, a fraction of a percent. A
            # wrong row or column lies half a step farther or more.
            candidates = [v for d, v in near if d <= closest * 1.01 + 1e-3]
            if value is None:
                if any(v == field["missing"] for v in candidates):
                    continue
                # degrib gives 9999 outside its grid; ecCodes always answers with the
                # nearest point, however far.
                if closest > 100:
                    continue
                return (f"line {number} at {label}: degrib 9999, ecCodes "
                        f"{candidates[0]} at {closest:.1f} km")
            if not any(v != field["missing"] and abs(v - value) <= 0.005 + 1e-9 * abs(v) + 1e-6
                       for v in candidates):
                return (f"line {number} at {label}: degrib {value}, ecCodes "
                        f"{', '.join(str(round(v, 4)) for v in candidates)} at {closest:.1f} km")
    return unread


class Unverified(str):
    """A row that ecCodes' own reading cannot check."""


# ------------------------------------------------------------------ running

def environment():
    env = dict(os.environ)
    # The fast unwinder stops at ecCodes' first frame (it keeps no frame
    # pointers), and lsan.supp matches ecCodes' functions further down: with it
    # the known leak of handles opened on several threads at once would end
    # nearly every run of the threaded degrib before its table is checked.
    env["ASAN_OPTIONS"] = ("fast_unwind_on_malloc=0:handle_abort=1:detect_leaks=1:"
                           "exitcode=86:allocator_may_return_null=1")
    env["LSAN_OPTIONS"] = f"suppressions={HERE}/lsan.supp:print_suppressions=0:exitcode=87"
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:exitcode=88"
    symbolizer = "/usr/lib/llvm-14/bin/llvm-symbolizer"
    if os.path.exists(symbolizer):
        env["ASAN_SYMBOLIZER_PATH"] = symbolizer
    return env


def hang_stack(pid):
    """The main thread's stack of a hung process, through gdb, top first."""
    if not shutil.which("gdb"):
        return "no gdb"
    try:
        out = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt 12"],
                             capture_output=True, text=True, timeout=60).stdout
    except subprocess.TimeoutExpired:
        return "gdb timed out"
    return "\n".join(line for line in out.splitlines() if line.startswith(("#", "Thread")))


def run(command, timeout, env, cwd=None, want_stack=False):
    """(status or None when it hung, stdout, stderr, stack of the hang)."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                               cwd=cwd, start_new_session=True)
    try:
        out, err = process.communicate(timeout=timeout)
        return process.returncode, out.decode("latin-1"), err.decode("latin-1"), None
    except subprocess.TimeoutExpired:
        stack = hang_stack(process.pid) if want_stack else None
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        return None, out.decode("latin-1"), err.decode("latin-1"), stack


class Campaign:
    def __init__(self, args):
        self.args = args
        self.env = environment()
        self.counts = collections.Counter()
        self.details = collections.defaultdict(collections.Counter)
        self.kept = collections.Counter()
        self.examples = collections.defaultdict(list)
        self.lock = threading.Lock()
        self.degrib = os.path.join(args.build, "bin", "degrib")
        self.reference = os.path.join(args.build, "fuzz", "grib_reference")
        self.points = os.path.join(args.out, "pntfile.txt")

    def prepare(self):
        os.makedirs(self.args.out, exist_ok=True)
        with open(self.points, "w") as f:
            for label in LABELS:
                lat, lon = label.split("/")
                f.write(f"{label},{lat},{lon}\r\n")
        seeds = os.path.join(self.args.out, "seeds")
        os.makedirs(seeds, exist_ok=True)
        subprocess.run([os.path.join(self.args.build, "fuzz", "make_grib_seeds"), seeds], check=True,
                       env=self.env)
        shutil.copy(os.path.join(ROOT, "resources", "sample", "sample-natlantic.grb2"), seeds)
        self.seeds = []
        for name in sorted(os.listdir(seeds)):
            with open(os.path.join(seeds, name), "rb") as f:
                self.seeds.append((name, f.read()))
        # The oracle must agree with degrib on every seed as it is.
        for name, data in self.seeds:
            cls, detail, _ = self.probe(data, os.path.join(self.args.out, "baseline"), None)
            if cls != "ok":
                sys.exit(f"seed {name} is not clean: {cls}: {detail}")

    def probe(self, data, folder, want_stack):
        """(class, detail, stderr) of one degrib run on `data`."""
        os.makedirs(folder, exist_ok=True)
        grib = os.path.join(folder, "mutant.grb")
        out = os.path.join(folder, "test.txt")
        table = os.path.join(folder, "test.prb")
        with open(grib, "wb") as f:
            f.write(data)
        if os.path.exists(table):
            os.remove(table)
        command = [self.degrib, grib, "-P", "-pntFile", self.points, "-Separator", ";",
                   "-Decimal", "2", "-out", out] + self.args.degrib_args
        status, _, stderr, stack = run(command, self.args.timeout, self.env, want_stack=want_stack)
        if status is None:
            top = ""
            if stack:
                frames = []
                for line in stack.splitlines():
                    m = re.match(r"#\d+\s+(?:0x[0-9a-f]+ in )?(\S+)", line)
                    if m:
                        where = re.search(r" (?:at|from) (\S+)$", line)
                        frames.append((m.group(1), where.group(1) if where else ""))
                ours = [f for f, where in frames if "/degrib/" in where or f.startswith("degrib::")]
                eccodes = [f for f, where in frames if f.startswith(("grib_", "codes_")) or
                           "libeccodes" in where]
                top = (f"in ecCodes ({eccodes[0]}), called from {ours[0] if ours else '?'}"
                       if eccodes else f"in {ours[0] if ours else (frames[0][0] if frames else '?')}")
            return "hang", top or "stack not taken", stderr + ("\n--- stack at the time limit\n" +
                                                               stack if stack else "")
        sanitized = re.search(r"Sanitizer|runtime error:", stderr)
        if sanitized or status < 0 or status in (86, 87, 88):
            cls, detail = sanitizer_outcome(stderr) if sanitized else (
                "crash-ours", f"signal {-status}" if status < 0 else f"status {status}")
            if status < 0 and not sanitized:
                detail = f"signal {signal.Signals(-status).name}"
            if cls.startswith("leak"):
                detail = leak_detail(stderr, detail)
            return cls, detail, stderr
        table_bytes = read_table(table)
        lines = [l for l in stderr.splitlines() if l.strip()]
        if status == 2:
            return "usage", lines[0][:120] if lines else "", stderr
        if status == 1:
            if table_bytes is not None:
                return "failed-oddly", "a table was left by a failed run", stderr
            if len(lines) != 1 or not lines[0].startswith("degrib: "):
                return "failed-oddly", f"standard error of {len(lines)} lines", stderr
            return "refused", refusal_kind(lines[0]), stderr
        if status != 0:
            return "failed-oddly", f"exit status {status}", stderr
        if table_bytes is None:
            return "table-layout", "exit 0 and no table", stderr
        rows, problem = check_layout(table_bytes)
        if problem:
            return "table-layout", problem, stderr
        rstatus, rout, rerr, _ = run([self.reference, grib, self.points], self.args.timeout, self.env)
        if rstatus != 0 or re.search(r"Sanitizer|runtime error:", rerr):
            return "unverified", f"ecCodes' own reading failed ({reference_failure(rstatus, rerr)})", stderr
        difference = compare(rows, parse_reference(rout))
        if isinstance(difference, Unverified):
            return "unverified", re.sub(r"^line \d+: ", "", difference), stderr
        if difference:
            return "table-disagrees", difference, stderr
        return "ok", "", stderr

    def one(self, index):
        rng = random.Random(self.args.seed * 1_000_003 + index)
        name, seed = rng.choice(self.seeds)
        data, mutations = mutant(rng, seed)
        worker = os.path.join(self.args.out, "work", threading.current_thread().name)
        with self.lock:
            want_stack = self.counts["hang"] < self.args.keep
        cls, detail, stderr = self.probe(data, worker, want_stack)
        with self.lock:
            self.counts[cls] += 1
            self.details[cls][detail] += 1
            keep = cls not in ("ok", "refused") and self.kept[(cls, detail)] < 3 \
                and sum(v for (c, _), v in self.kept.items() if c == cls) < self.args.keep
            if keep:
                self.kept[(cls, detail)] += 1
            if len(self.examples[cls]) < 5:
                self.examples[cls].append(f"run {index} ({name}, {'+'.join(mutations)}): {detail}")
        if keep:
            folder = os.path.join(self.args.out, "findings", cls)
            os.makedirs(folder, exist_ok=True)
            stem = os.path.join(folder, f"run{index:06d}")
            with open(stem + ".grb", "wb") as f:
                f.write(data)
            with open(stem + ".txt", "w") as f:
                f.write(f"seed {name}, mutations {' + '.join(mutations)}\n{cls}: {detail}\n\n{stderr}")

    def campaign(self):
        start = time.time()
        done = 0
        with concurrent.futures.ThreadPoolExecutor(self.args.jobs) as pool:
            futures = [pool.submit(self.one, i) for i in range(self.args.first,
                                                                self.args.first + self.args.runs)]
            for future in concurrent.futures.as_completed(futures):
                future.result()
                done += 1
                if done % 500 == 0:
                    with self.lock:
                        print(f"{done} runs, {time.time() - start:.0f} s: "
                              + ", ".join(f"{c} {n}" for c, n in sorted(self.counts.items())),
                              flush=True)
        self.elapsed = time.time() - start

    def summary(self):
        lines = [f"degrib mutation run: {sum(self.counts.values())} runs in {self.elapsed:.0f} s, "
                 f"{self.args.jobs} jobs, time limit {self.args.timeout} s, random seed {self.args.seed}, "
                 f"{len(self.seeds)} seeds, runs {self.args.first}..{self.args.first + self.args.runs - 1}"
                 + (f", degrib also given {' '.join(self.args.degrib_args)}" if self.args.degrib_args else ""), "", "| class | runs |", "|---|---|"]
        for cls, n in sorted(self.counts.items(), key=lambda item: -item[1]):
            lines.append(f"| {cls} | {n} |")
        for cls, details in sorted(self.details.items()):
            lines.append("")
            lines.append(f"{cls}:")
            for detail, n in details.most_common(25):
                lines.append(f"  {n:6d}  {detail}")
            for example in self.examples[cls]:
                lines.append(f"    e.g. {example}")
        text = "\n".join(lines) + "\n"
        with open(os.path.join(self.args.out, "summary.txt"), "w") as f:
            f.write(text)
        with open(os.path.join(self.args.out, "summary.json"), "w") as f:
            json.dump({"counts": self.counts, "details": self.details}, f, indent=1)
        print(text)


def leak_detail(stderr, detail):
    """Where ecCodes allocated what a run leaked, from the report's whole stack."""
    if "leak of" not in stderr:
        return detail
    frames = frames_of(stderr[stderr.index("leak of"):])
    api = [f for f, _ in frames if f.startswith(("grib_", "codes_"))
           and not f.startswith(("grib_context_", "grib_accessor_factory"))]
    if not api:
        return detail
    ours = [re.sub(r"\(.*", "", f) for f, module in frames if "degrib::" in f and not module]
    detail = f"allocated in {api[-1]} (ecCodes), called from {ours[0] if ours else '?'}"
    # degrib turns an ecCodes assertion into an error that unwinds through
    # ecCodes, and leaves ecCodes' objects alone after it.
    if "ecCodes assertion failed" in stderr:
        detail = "after an ecCodes assertion: " + detail
    return detail


def reference_failure(status, stderr):
    if status is None:
        return "it hung"
    if "ERROR: LeakSanitizer" in stderr:
        return "a leak inside ecCodes"
    lines = [l for l in stderr.splitlines() if "ECCODES ERROR" in l]
    return lines[-1].split(":", 1)[-1].strip()[:80] if lines else f"status {status}"


def refusal_kind(line):
    """A refusal's message without the paths, numbers and values that vary."""
    text = line[len("degrib: "):]
    text = re.sub(r":\s*/\S+$", "", text)
    text = re.sub(r"GRIB message \d+", "GRIB message N", text)
    text = re.sub(r"\b(?:offset|byte) \d+", lambda m: m.group(0).split()[0] + " N", text)
    text = re.sub(r"-?\d+(?:\.\d+)?(?:e[+-]?\d+)?", "N", text)
    return text[:140]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=2000)
    parser.add_argument("--first", type=int, default=0, help="index of the first run (to resume)")
    parser.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1))
    parser.add_argument("--timeout", type=float, default=20.0, help="seconds before a run is a hang")
    parser.add_argument("--seed", type=int, default=1, help="random seed; a run is its index")
    parser.add_argument("--keep", type=int, default=40, help="mutants kept per class")
    parser.add_argument("--degrib-arg", dest="degrib_args", action="append", default=[],
                        help="one more argument for degrib (repeat for more)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build-sanitize"))
    parser.add_argument("--out", default=os.path.join(ROOT, "build-sanitize", "mutate"))
    args = parser.parse_args()
    campaign = Campaign(args)
    campaign.prepare()
    campaign.campaign()
    campaign.summary()
    bad = sum(campaign.counts[c] for c in ("crash-ours", "leak-ours", "table-layout",
                                           "table-disagrees", "failed-oddly", "usage"))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
