#!/usr/bin/env python3
"""The program's two video paths side by side: the whole program (lumivane --connect) against the
simulated camera at 1080p H.264, under one Xvfb whose OpenGL is Mesa's software rasterizer, once
with --video=software and once with --video=opengl. For each run: CPU of the program's process
(user + system, from /proc) and its resident memory over a fixed span after a warm-up, and the
frames it decoded meanwhile (its "sampleSize" trace lines). The figures that count are the
ratios software/OpenGL, measured in the same run on the same machine.

    python3 bench/render/video_paths.py [--build=build] [--seconds=20] [--warmup=5]

With --reference=DIR (another build's folder, or a folder holding ui/lumivane of an older
build), each path is run for both programs, interleaved round after round (--rounds), and the
figures that count are the ratios this build/reference, path by path: the same machine, the same
camera, the same minutes. --paths chooses the paths (software, opengl, auto: the program's own
choice).

The camera listens on 127.0.0.79 (ports 9000 and 9001, which the program always uses). Each run
ends with SIGTERM, which the program must answer with a clean exit (status 0).
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")
PAGE_MIB = os.sysconf("SC_PAGE_SIZE") / (1024 * 1024)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line; 12 and 13 after the name.
    return (int(fields[11]) + int(fields[12])) / TICKS


def rss_mib(pid):
    with open(f"/proc/{pid}/statm") as f:
        return int(f.read().split()[1]) * PAGE_MIB


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def run_path(args, path, display, config, build=None):
    env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=config)
    env.pop("QT_QPA_PLATFORM", None)
    with tempfile.NamedTemporaryFile(prefix="lumivane-paths-", suffix=".out", delete=False) as out:
        out_path = out.name
    with open(out_path, "wb") as out:
        program = subprocess.Popen([os.path.join(build or args.build, "ui", "lumivane"), "--connect", args.ip,
                                    f"--video={path}"],
                                   stdout=out, stderr=subprocess.STDOUT, env=env)

    def output():
        with open(out_path, "rb") as f:
            return f.read().decode(errors="replace")

    try:
        if not wait_for(lambda: "sampleSize = " in output() or program.poll() is not None, 60):
            return {"error": "no video within 60 s"}
        time.sleep(args.warmup)
        frames_before = output().count("sampleSize = ")
        cpu_before = cpu_seconds(program.pid)
        start = time.monotonic()
        rss = []
        while time.monotonic() - start < args.seconds:
            rss.append(rss_mib(program.pid))
            time.sleep(0.5)
        cpu_after = cpu_seconds(program.pid)
        threads = len(os.listdir(f"/proc/{program.pid}/task"))
        span = time.monotonic() - start
        frames = output().count("sampleSize = ") - frames_before
        program.send_signal(signal.SIGTERM)
        status = program.wait(30)
        chosen = re.search(r"Video view: .*", output())
        rss.sort()
        return {
            "view": chosen.group(0) if chosen else "?",
            "frames": frames,
            "cpu_percent": 100 * (cpu_after - cpu_before) / span,
            "cpu_ms_per_frame": 1000 * (cpu_after - cpu_before) / frames if frames else 0,
            "rss_median": rss[len(rss) // 2],
            "rss_max": rss[-1],
            "threads": threads,
            "exit": status,
        }
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        os.unlink(out_path)


def run_together(args, path, display, config, cameras):
    """This build and the reference at once, each on a camera of its own, measured over the same
    seconds: the machine's load, whatever it is, weighs on both alike."""
    env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=config)
    env.pop("QT_QPA_PLATFORM", None)
    runs = {}
    try:
        for which, build, ip in (("this", args.build, cameras[0]), ("reference", args.reference, cameras[1])):
            with tempfile.NamedTemporaryFile(prefix="lumivane-paths-", suffix=".out", delete=False) as out:
                out_path = out.name
            with open(out_path, "wb") as out:
                program = subprocess.Popen([os.path.join(build, "ui", "lumivane"), "--connect", ip, f"--video={path}"],
                                           stdout=out, stderr=subprocess.STDOUT, env=env)
            runs[which] = {"program": program, "out": out_path}

        def output(which):
            with open(runs[which]["out"], "rb") as f:
                return f.read().decode(errors="replace")

        for which in runs:
            if not wait_for(lambda: "sampleSize = " in output(which) or runs[which]["program"].poll() is not None, 60):
                return {which: {"error": "no video within 60 s"} for which in runs}
        time.sleep(args.warmup)
        for which, r in runs.items():
            r["frames_before"] = output(which).count("sampleSize = ")
            r["cpu_before"] = cpu_seconds(r["program"].pid)
            r["rss"] = []
        start = time.monotonic()
        while time.monotonic() - start < args.seconds:
            for r in runs.values():
                r["rss"].append(rss_mib(r["program"].pid))
            time.sleep(0.5)
        span = time.monotonic() - start
        results = {}
        for which, r in runs.items():
            cpu = cpu_seconds(r["program"].pid) - r["cpu_before"]
            threads = len(os.listdir(f"/proc/{r['program'].pid}/task"))
            frames = output(which).count("sampleSize = ") - r["frames_before"]
            r["program"].send_signal(signal.SIGTERM)
            r["rss"].sort()
            results[which] = {"frames": frames, "cpu_percent": 100 * cpu / span,
                              "cpu_ms_per_frame": 1000 * cpu / frames if frames else 0,
                              "rss_median": r["rss"][len(r["rss"]) // 2], "rss_max": r["rss"][-1],
                              "threads": threads}
        for which, r in runs.items():
            results[which]["exit"] = r["program"].wait(30)
            chosen = re.search(r"Video view: .*", output(which))
            results[which]["view"] = chosen.group(0) if chosen else "?"
        return results
    finally:
        for r in runs.values():
            if r["program"].poll() is None:
                r["program"].kill()
                r["program"].wait()
            os.unlink(r["out"])


def start_camera(args, ip=None):
    camera = subprocess.Popen([os.path.join(args.build, "tools", "camsim", "lumivane-camsim"), f"--bind={ip or args.ip}",
                               f"--size={args.size}", f"--codec={args.codec}", "--no-audio"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    line = camera.stdout.readline().decode()
    while line and "listening" not in line:
        line = camera.stdout.readline().decode()
    if "listening" not in line:
        camera.kill()
        camera.wait()
        return None
    return camera


def median(values):
    values = sorted(values)
    return values[len(values) // 2] if len(values) % 2 else (values[len(values) // 2 - 1] + values[len(values) // 2]) / 2


def compare(args, paths):
    """This build against --reference, path by path, the two run by turns."""
    xvfb, display = start_xvfb()
    # Side by side, the reference's camera is on the next address.
    second_ip = args.ip.rsplit(".", 1)[0] + "." + str(int(args.ip.rsplit(".", 1)[1]) + 1)
    cameras = [start_camera(args)] + ([start_camera(args, second_ip)] if args.together else [])
    runs = {(path, which): [] for path in paths for which in ("this", "reference")}
    try:
        if any(camera is None for camera in cameras):
            print("the simulated cameras did not start on", args.ip, "and", second_ip, file=sys.stderr)
            return 1
        with tempfile.TemporaryDirectory(prefix="lumivane-paths-") as config:
            for round_number in range(args.rounds):
                for path in paths:
                    if args.together:
                        pair = run_together(args, path, display, config, [args.ip, second_ip])
                        for which, result in pair.items():
                            runs[(path, which)].append(result)
                        continue
                    # Alternate which goes first, so neither always gets the warmer machine.
                    order = ("this", "reference") if round_number % 2 == 0 else ("reference", "this")
                    for which in order:
                        build = args.build if which == "this" else args.reference
                        runs[(path, which)].append(run_path(args, path, display, config, build))
    finally:
        for camera in cameras:
            if camera is not None:
                camera.send_signal(signal.SIGTERM)
                camera.wait(10)
        xvfb.terminate()
        xvfb.wait(10)

    print(f"This build ({args.build}) against {args.reference}: {args.size} {args.codec} 25 fps from the simulated "
          f"camera, under Xvfb (Mesa), {args.seconds:.0f} s after {args.warmup:.0f} s of warm-up, "
          f"{args.rounds} runs each, {'side by side' if args.together else 'by turns'}.")
    print(f"{'path':9} {'build':9} {'frames':>6} {'CPU %':>7} {'ms/frame':>9} {'RSS MiB':>8} {'max':>7} {'threads':>7}  view")
    ok = True
    for path in paths:
        for which in ("reference", "this"):
            for r in runs[(path, which)]:
                if "error" in r:
                    print(f"{path:9} {which:9} failed: {r['error']}")
                    ok = False
                    continue
                ok = ok and r["exit"] == 0
                print(f"{path:9} {which:9} {r['frames']:6d} {r['cpu_percent']:7.1f} {r['cpu_ms_per_frame']:9.2f} "
                      f"{r['rss_median']:8.1f} {r['rss_max']:7.1f} {r['threads']:7d}  {r['view']}")
    for path in paths:
        this = [r for r in runs[(path, "this")] if "error" not in r]
        ref = [r for r in runs[(path, "reference")] if "error" not in r]
        if not this or not ref:
            continue
        rss = median([r["rss_median"] for r in this]) / median([r["rss_median"] for r in ref])
        cpu = median([r["cpu_ms_per_frame"] for r in this]) / median([r["cpu_ms_per_frame"] for r in ref])
        print(f"{path}: this/reference resident memory {rss:.2f} "
              f"({median([r['rss_median'] for r in this]):.1f} against {median([r['rss_median'] for r in ref]):.1f} MiB), "
              f"CPU per frame {cpu:.2f}")
    return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--warmup", type=float, default=5)
    parser.add_argument("--ip", default="127.0.0.79")
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--codec", default="h264", choices=["h264", "mpeg4"])
    parser.add_argument("--reference", help="another build to compare with, run by turns with this one")
    parser.add_argument("--rounds", type=int, default=2, help="with --reference: runs of each program per path")
    parser.add_argument("--paths", default="software,opengl", help="comma-separated: software, opengl, auto")
    parser.add_argument("--together", action="store_true",
                        help="with --reference: run both programs at once, each on a camera of its own")
    args = parser.parse_args()
    paths = [p for p in args.paths.split(",") if p]
    if args.reference:
        return compare(args, paths)

    xvfb, display = start_xvfb()
    camera = start_camera(args)
    results = {}
    try:
        if camera is None:
            print("the simulated camera did not start on", args.ip, file=sys.stderr)
            return 1
        with tempfile.TemporaryDirectory(prefix="lumivane-paths-") as config:
            for path in paths:
                results[path] = run_path(args, path, display, config)
    finally:
        if camera is not None:
            camera.send_signal(signal.SIGTERM)
            camera.wait(10)
        xvfb.terminate()
        xvfb.wait(10)

    print(f"The program at {args.size} {args.codec} 25 fps from the simulated camera, under Xvfb (Mesa), "
          f"{args.seconds:.0f} s after {args.warmup:.0f} s of warm-up.")
    print(f"{'path':9} {'frames':>6} {'CPU %':>7} {'ms/frame':>9} {'RSS MiB':>8} {'max':>7} {'exit':>5}  view")
    for path, r in results.items():
        if "error" in r:
            print(f"{path:9} failed: {r['error']}")
            continue
        print(f"{path:9} {r['frames']:6d} {r['cpu_percent']:7.1f} {r['cpu_ms_per_frame']:9.2f} "
              f"{r['rss_median']:8.1f} {r['rss_max']:7.1f} {r['exit']:5d}  {r['view']}")
    soft, gl = results.get("software", {}), results.get("opengl", {})
    if "cpu_percent" in soft and "cpu_percent" in gl and gl["cpu_percent"] > 0:
        print(f"software/OpenGL: CPU per frame {soft['cpu_ms_per_frame'] / gl['cpu_ms_per_frame']:.2f}, "
              f"CPU {soft['cpu_percent'] / gl['cpu_percent']:.2f}, "
              f"resident memory {soft['rss_median'] / gl['rss_median']:.2f}")
    return 0 if all("exit" in r and r["exit"] == 0 for r in results.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
