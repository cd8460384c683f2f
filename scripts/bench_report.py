#!/usr/bin/env python3
"""Usage: scripts/bench_report.py BENCH.json OUTDIR

Turns the benchmark JSON that scripts/bench.sh writes into OUTDIR/table.md (each figure
beside its bare limit, the ratio, and plain conclusions), summary.json (the headline
figures by name) and gif-load.png (GIF load time against frame count, first frame only and
playing, beside libnsgif alone). Standard library only: the PNG is written with zlib.

Options:
  -h, --help      print this text and do nothing else
"""
import json
import os
import re
import struct
import sys
import zlib

FRAME_MS = 1000.0 / 60.0
SIDE = 256  # width and height of every benchmark picture

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


# Names of a benchmark run's own fields; every other number in it is a counter.
RUN_FIELDS = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
              "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit",
              "aggregate_name", "aggregate_unit", "error_occurred", "error_message", "label"}


def plain_name(name):
    """A benchmark's name without the "/iterations:N" of a fixed iteration count, the
    "/repeats:N" of a fixed repetition count, the
    "/manual_time" of one that times only part of each iteration or the "/real_time" of one
    whose work runs on another thread."""
    return re.sub(r"/iterations:\d+|/repeats:\d+|/manual_time|/real_time", "", name)


def runs(path):
    """(name, run) of each run that did not fail: the median of repetitions where there are some
    (--benchmark_repetitions), else the one run."""
    with open(path) as f:
        data = json.load(f)
    single, medians = {}, {}
    for b in data["benchmarks"]:
        if "error_occurred" in b:
            continue
        if b.get("run_type", "iteration") == "iteration":
            single[plain_name(b["name"])] = b
        elif b.get("aggregate_name") == "median":
            medians[plain_name(b.get("run_name", b["name"]))] = b
    single.update(medians)
    return single


def load(path):
    """Real time per iteration in nanoseconds, by benchmark name; a counter of a benchmark is
    there too, as "name:counter" (the render-thread benchmarks give their times as counters)."""
    times = {}
    for name, b in runs(path).items():
        times[name] = b["real_time"] * UNIT_NS[b.get("time_unit", "ns")]
        for key, value in b.items():
            if key not in RUN_FIELDS and isinstance(value, (int, float)):
                times["%s:%s" % (name, key)] = float(value)
    return times


def file_sizes(path):
    """The fileBytes counter of each GIF benchmark that has one, by benchmark name; taken from
    the runs themselves, since an aggregate such as the spread of runs is no size."""
    with open(path) as f:
        data = json.load(f)
    return {plain_name(b.get("run_name", b["name"])): b["fileBytes"] for b in data["benchmarks"]
            if "fileBytes" in b and b.get("run_type", "iteration") == "iteration"}


def megabytes(size):
    return "%.1f MB" % (size / 1e6)


def percent(part, whole):
    return 100.0 * part / whole if whole > 0 else float("nan")


# The two stores of the 100-frame GIF: its label and the suffix of its benchmarks' names.
STORAGES = (("LZW-compressed", ""), ("uncompressed, the worst case", "Uncompressed"))


def load_parts(times, suffix):
    """(file read, libnsgif alone, read then libnsgif, load to play) of the 100-frame GIF; None
    when one did not run."""
    names = ("BM_GifFileRead", "BM_NsgifFirstFrame", "BM_NsgifFirstFrameAfterRead", "BM_GifInitPlaying")
    parts = [times.get("%s%s/100" % (name, suffix)) for name in names]
    return None if None in parts else parts


def human(ns):
    """A time in its unit; a difference of times can be negative within the noise."""
    size = abs(ns)
    if size < 1e3:
        return "%.1f ns" % ns
    if size < 1e6:
        return "%.2f us" % (ns / 1e3)
    if size < 1e9:
        return "%.2f ms" % (ns / 1e6)
    return "%.2f s" % (ns / 1e9)


def arguments(times, prefix):
    """The integer arguments of every benchmark called prefix/N, sorted."""
    found = []
    for name in times:
        if name.startswith(prefix + "/"):
            try:
                found.append(int(name[len(prefix) + 1:]))
            except ValueError:
                pass
    return sorted(found)


def fit_line(points):
    """Least-squares a + b*x through points [(x, y)]; None with fewer than two."""
    if len(points) < 2:
        return None
    n = float(len(points))
    sx = sum(x for x, _ in points)
    sy = sum(y for _, y in points)
    sxx = sum(x * x for x, _ in points)
    sxy = sum(x * y for x, y in points)
    d = n * sxx - sx * sx
    if d == 0:
        return None
    b = (n * sxy - sx * sy) / d
    return (sy - b * sx) / n, b


def rows_of(times):
    """Table rows: (work, plugin ns, bare ns, what the bare limit is)."""
    rows = []

    def pair(work, plugin, bare, limit, divide=1.0):
        if plugin in times and bare in times:
            rows.append((work, times[plugin] / divide, times[bare] / divide, limit))

    pair("Poll finding an unchanged command (real backend)", "BM_PollUnchangedCommand/0",
         "BM_BareBlockRead/0", "map, copy all 8 KiB, unmap")
    pair("Poll finding an unchanged command (fake platform)", "BM_PollUnchangedCommand/1",
         "BM_BareBlockRead/1", "map, copy all 8 KiB, unmap")
    pair("Tick between polls", "BM_TickBetweenPolls", "BM_EmptySourceCall",
         "an empty call into the source")
    pair("Command reloading a %dx%d PNG" % (SIDE, SIDE), "BM_ApplyPngCommand", "BM_HostPngLoad",
         "the host's texture load from the file")
    for frames in arguments(times, "BM_GifInit"):
        pair("GIF of %d frame%s %dx%d through Init, first frame only" %
             (frames, "" if frames == 1 else "s", SIDE, SIDE),
             "BM_GifInit/%d" % frames, "BM_NsgifDecode/%d" % frames,
             "libnsgif decoding the same frames as often")
    for frames in arguments(times, "BM_GifInitPlaying"):
        pair("GIF of %d frame%s %dx%d through Init, to play" % (frames, "" if frames == 1 else "s", SIDE, SIDE),
             "BM_GifInitPlaying/%d" % frames, "BM_NsgifFirstFrame/%d" % frames,
             "libnsgif on the file in memory: gif_initialise, frame 0")
    pair("Worst case, not a real GIF: the 100 frames stored uncompressed, through Init, to play",
         "BM_GifInitPlayingUncompressed/100", "BM_NsgifFirstFrameUncompressed/100",
         "libnsgif on the file in memory: gif_initialise, frame 0")
    pair("A playing GIF's next frame (%dx%d)" % (SIDE, SIDE), "BM_GifAdvance", "BM_NsgifAdvance",
         "libnsgif decoding the next frame and the host's texture of it")
    for sources in arguments(times, "BM_SceneSecond"):
        pair("%d source%s at 60 fps: per source per second" % (sources, "" if sources == 1 else "s"),
             "BM_SceneSecond/%d" % sources, "BM_SceneSecondBare/%d" % sources,
             "as many bare block reads as the sources' polls", divide=float(sources))
    pair("File watch check of an unchanged file", "BM_WatchCheck", "BM_BareFileInfo",
         "one bare file-information call")
    pair("One second of 60 fps frames, source watching a cut-short file", "BM_SourceSecond/1",
         "BM_SourceSecond/0", "the same second of a source watching nothing")
    return rows


def gif_playing_lines(times, sizes):
    """What loading a GIF to play, and playing it, costs."""
    lines = []
    gif = [(f, times["BM_GifInitPlaying/%d" % f] / 1e6) for f in arguments(times, "BM_GifInitPlaying")]
    if gif:
        lines.append("- Loading a GIF to play decodes its frame 0 only; the frame that loads it waits:")
        for frames, ms in gif:
            bare = times.get("BM_NsgifFirstFrame/%d" % frames)
            lines.append("  - %d frame%s: %.2f ms, %.2f frames of 60 fps (%.2f times libnsgif alone)." %
                         (frames, "" if frames == 1 else "s", ms, ms / FRAME_MS,
                          ms * 1e6 / bare if bare else float("nan")))
    for storage, suffix in STORAGES:
        parts = load_parts(times, suffix)
        if not parts:
            continue
        read, bare, after_read, load = parts
        beyond = load - bare
        lines.append(
            "  - 100 frames, %s (%s): the load spends %s beyond libnsgif alone. Of that, reading the file, "
            "which libnsgif is handed in memory, is %s (%.0f%%); libnsgif working on bytes just read rather than "
            "on bytes it has gone over again and again is %s more (%.0f%%); the rest, %s (%.0f%%), is the "
            "loader's own: the texture of frame 0 and its bookkeeping." %
            (storage, megabytes(sizes.get("BM_GifFileRead%s/100" % suffix, float("nan"))), human(beyond),
             human(read), percent(read, beyond), human(after_read - bare - read),
             percent(after_read - bare - read, beyond), human(load - after_read), percent(load - after_read, beyond)))
    if "BM_GifAdvance" in times and "BM_NsgifAdvance" in times:
        lines.append(
            "- Each frame a playing %dx%d GIF advances costs %s in the Tick that brings it due, %.2f times "
            "libnsgif's decode of that frame and the host's texture of it (%s); %.1f%% of a 60 fps frame." %
            (SIDE, SIDE, human(times["BM_GifAdvance"]), times["BM_GifAdvance"] / times["BM_NsgifAdvance"],
             human(times["BM_NsgifAdvance"]), 100 * times["BM_GifAdvance"] / 1e6 / FRAME_MS))
    return lines


def conclusions(times, sizes):
    lines = []
    scene = arguments(times, "BM_SceneSecond")
    if scene:
        n = scene[-1]
        per_second = times["BM_SceneSecond/%d" % n] / n
        per_core = 1e9 / per_second
        lines.append(
            "- Sources per core: ticking one source at 60 fps (30 polls a second) costs %s of CPU per "
            "second (measured with %d sources on one scene), so one core could serve about %d sources "
            "at 60 fps if it did nothing else; at 1%% of one core, about %d." %
            (human(per_second), n, per_core, per_core / 100))
    if "BM_PollUnchangedCommand/0" in times and "BM_BareBlockRead/0" in times:
        lines.append(
            "- A poll costs %s, %.2f times the bare map, copy and unmap of the block (%s): the "
            "operating system's mapping is nearly all of it (the poll copies the text only up to its "
            "end, so it can come out below the bare copy of all 8 KiB)." %
            (human(times["BM_PollUnchangedCommand/0"]),
             times["BM_PollUnchangedCommand/0"] / times["BM_BareBlockRead/0"],
             human(times["BM_BareBlockRead/0"])))
    if "BM_TickBetweenPolls" in times:
        lines.append("- A Tick between polls costs %s: next to nothing." % human(times["BM_TickBetweenPolls"]))
    if "BM_ApplyPngCommand" in times:
        png = times["BM_ApplyPngCommand"] / 1e6
        lines.append(
            "- A command that loads a %dx%d PNG stalls the frame that polls it by %.2f ms (%.0f%% of a "
            "60 fps frame); the host's own load of the file is %s of it." %
            (SIDE, SIDE, png, 100 * png / FRAME_MS,
             human(times.get("BM_HostPngLoad", float("nan")))))
    gif = [(f, times["BM_GifInit/%d" % f] / 1e6) for f in arguments(times, "BM_GifInit")]
    if gif:
        lines.append("- GIF stalls, first frame only (\"playGif\" 0): the frame that loads a GIF of %dx%d "
                     "pixels waits for every frame's decode:" % (SIDE, SIDE))
        for frames, ms in gif:
            lines.append("  - %d frame%s: %.2f ms, %.1f frames of 60 fps." %
                         (frames, "" if frames == 1 else "s", ms, ms / FRAME_MS))
        line = fit_line([p for p in gif if p[0] > 1])
        if line:
            a, b = line
            per_megapixel = b / (SIDE * SIDE / 1e6)
            over = (FRAME_MS - a) / b if b > 0 else float("inf")
            lines.append(
                "  - Each frame adds %.3f ms (%.2f ms per million pixels), so a GIF of F frames of W x H "
                "pixels stalls its frame for about %.2f + F x W x H x %.2f / 1e6 ms. From about %d frames "
                "of %dx%d a load takes longer than one frame at 60 fps." %
                (b, per_megapixel, a, per_megapixel, max(1, int(over + 1)), SIDE, SIDE))
        ratios = [(f, ms * 1e6 / times["BM_NsgifDecode/%d" % f]) for f, ms in gif
                  if "BM_NsgifDecode/%d" % f in times]
        many = [r for f, r in ratios if f > 1]
        if many:
            lines.append("  - A multi-frame GIF costs at most %.2f times libnsgif alone: the decoding is the load." %
                         max(many))
        single = [r for f, r in ratios if f == 1]
        if single:
            lines.append("  - A single-frame GIF is read by the decoder and then loaded by the host's still-image "
                         "loader: %.2f times one decode by libnsgif." % single[0])
    return lines + gif_playing_lines(times, sizes) + watch_conclusions(times)


def watch_conclusions(times):
    if "BM_WatchCheck" not in times or "BM_BareFileInfo" not in times:
        return []
    lines = ["- A watch check costs %s, %.2f times the bare file-information call (%s); a watching source "
             "makes 4 a second, %s of CPU per second, and a source that watches nothing makes none." %
             (human(times["BM_WatchCheck"]), times["BM_WatchCheck"] / times["BM_BareFileInfo"],
              human(times["BM_BareFileInfo"]), human(4 * times["BM_WatchCheck"]))]
    if "BM_SourceSecond/0" in times and "BM_SourceSecond/1" in times:
        lines.append("- One second of frames of one source: %s while it watches, %s while it does not." %
                     (human(times["BM_SourceSecond/1"]), human(times["BM_SourceSecond/0"])))
    return lines


def ratio(times, plugin, bare):
    if plugin in times and bare in times:
        return times[plugin] / times[bare]
    return None


def stall_frames_60fps(times, name):
    return times[name] / 1e6 / FRAME_MS if name in times else None


def sources_per_core_60fps(times):
    scene = arguments(times, "BM_SceneSecond")
    if not scene:
        return None
    return 1e9 / (times["BM_SceneSecond/%d" % scene[-1]] / scene[-1])


# The textures the render thread makes, as the Tick that shows a picture makes them: in a
# loop paced at 60 fps, from pixels another thread just decoded, with mipmaps as for a still
# picture or without, as for a GIF frame.
# Each figure is a median on both sides, Ticks and creations alike: on a shared machine a few
# frames are held by others.
STILL_TEXTURE_1080P = "BM_TextureCreation/1920/1080/1:median_ns"
STILL_TEXTURE_2160P = "BM_TextureCreation/3840/2160/1:median_ns"
FRAME_TEXTURE_1080P = "BM_TextureCreation/1920/1080/0:median_ns"
TEXTURE_FROM_PIXELS = "the host making that texture in a paced frame, from pixels another thread just decoded"

# The render thread at broadcast sizes, in a frame loop paced at 60 fps: the figure of
# summary.json, the work, the plugin's time, its bare limit and what that is, and the target
# the ratio stays at or under.
RENDER_THREAD = [
    ("still_command_render_ratio_1080p", "Command to a 1920x1080 PNG: longest Tick until it shows",
     "BM_StillCommandTicks/1080:longest_tick_ns", STILL_TEXTURE_1080P, TEXTURE_FROM_PIXELS, 1.5),
    ("still_command_render_ratio_2160p", "Command to a 3840x2160 PNG: longest Tick until it shows",
     "BM_StillCommandTicks/2160:longest_tick_ns", STILL_TEXTURE_2160P, TEXTURE_FROM_PIXELS, 1.5),
    ("gif_load_render_ratio_1080p",
     "Command to a 50-frame 1920x1080 GIF to play: longest Tick until its first frame shows",
     "BM_GifCommandTicks:longest_tick_ns", FRAME_TEXTURE_1080P, TEXTURE_FROM_PIXELS, 1.5),
    ("gif_advance_render_ratio_1080p", "A playing 1920x1080 GIF: the Tick that shows its next frame",
     "BM_GifAdvanceTicks:advance_tick_ns", FRAME_TEXTURE_1080P, TEXTURE_FROM_PIXELS, 1.3),
    ("worker_decode_ratio_1080p", "A 1920x1080 GIF frame decoded on the decode worker", "BM_WorkerGifFrame",
     "BM_NsgifGifFrame", "libnsgif decoding the same frame alone", 1.1),
    ("webp_worker_decode_ratio_1080p", "A 1920x1080 animated WebP frame (lossy) decoded on the decode worker",
     "BM_WorkerWebpFrame", "BM_LibwebpWebpFrame", "libwebp's animation decoder on the same frame alone", 1.1),
    ("apng_worker_decode_ratio_1080p", "A 1920x1080 animated PNG frame decoded on the decode worker",
     "BM_WorkerApngFrame", "BM_SpngApngFrame", "libspng decoding the same frame's PNG alone", 1.1),
    ("webp_advance_render_ratio_1080p", "A playing 1920x1080 animated WebP: the Tick that shows its next frame",
     "BM_WebpAdvanceTicks:advance_tick_ns", FRAME_TEXTURE_1080P, TEXTURE_FROM_PIXELS, 1.3),
    ("apng_advance_render_ratio_1080p", "A playing 1920x1080 animated PNG: the Tick that shows its next frame",
     "BM_ApngAdvanceTicks:advance_tick_ns", FRAME_TEXTURE_1080P, TEXTURE_FROM_PIXELS, 1.3),
]
# Picture changes as a show makes them (bench/show/show_swap.py): the real-time host at 60 fps,
# a 3840x2160 PNG or JPEG after 1920x1080 ones, each change once the one before has shown and
# at least a second of idle after it; its longest Tick from half a second before it shows to
# six frames after, beside kudovane-texture-creation making that texture into memory just freed,
# in the same build, on the same cores, under the same load, right after the show. "loaded":
# busy loops of ordinary priority beside it on 3 of the host's 7 cores.
SHOW_TEXTURE = "kudovane-texture-creation making that texture into memory just freed, in the same build and load"
SHOWS = [
    ("still_swap_render_ratio_2160p_mixed", "native", "natively"),
    ("still_swap_render_ratio_2160p_mixed_loaded", "native-loaded", "natively, with busy loops beside"),
    ("still_swap_render_ratio_2160p_mixed_wine", "wine", "under Wine"),
    ("still_swap_render_ratio_2160p_mixed_wine_loaded", "wine-loaded", "under Wine, with busy loops beside"),
]
RENDER_THREAD += [
    (name, "Show: a 3840x2160 change after 1920x1080 ones, with idle gaps, " + where,
     "Show/%s:longest_tick_ns" % run, "Show/%s:texture_median_ns" % run, SHOW_TEXTURE, 1.5)
    for name, run, where in SHOWS]


def load_shows(times, folder):
    """The show runs' results (show-RUN.json in the output folder) as "Show/RUN:key" times."""
    for _, run, _ in SHOWS:
        path = os.path.join(folder, "show-%s.json" % run)
        if not os.path.exists(path):
            continue
        with open(path) as f:
            result = json.load(f)
        for key, value in result.items():
            if isinstance(value, (int, float)) and not isinstance(value, bool):
                times["Show/%s:%s" % (run, key)] = float(value)


# Frames of a playing 25 fps 1920x1080 GIF shown more than one 60 fps frame late in 10 s.
LATE_FRAMES = "BM_GifLateFrames:late_frames"

# Resident memory of stand-in host processes (kudovane_resident): the figure of summary.json,
# its counter, the target it stays at or under, and what it measures.
RESIDENT = [
    ("flood_resident_ratio", "BM_FloodResident/0:resident_ratio", 1.5,
     "resident memory after 50 commands naming 3840x2160 PNGs in one second, beside before plus one "
     "picture's pixels"),
    ("hundred_sources_resident_ratio", "BM_HundredSourcesResident:resident_ratio", 1.2,
     "resident memory of 100 sources showing a 3840x2160 PNG loaded in the background, beside loaded on the "
     "calling thread"),
    ("released_resident_ratio", "BM_ReleasedResident:resident_ratio", 1.2,
     "resident memory 10 s after 100 sources released 3840x2160 PNGs loaded in the background, beside loaded "
     "on the calling thread, with glibc's default heap settings"),
    ("superseded_huge_peak_ratio", "BM_SupersededHugePeak:peak_ratio", 1.2,
     "peak resident memory of 8 commands 30 ms apart naming 16384x16384 PNGs, beside one such command"),
]

# A photographic still decoded by the worker's load job beside a bare decoder on the same file
# (the stand-in host's loader, stb_image, for the PNG; libjpeg-turbo alone for the JPEG;
# libwebp's WebPDecodeRGBA for the WebP): the figure, the work, the two benchmarks, the
# module's decoders alone on the benchmark's thread, the target the ratio stays at or under,
# and what the bare side is.
STILL_DECODE = [
    ("still_decode_ratio_2160p_png", "A photographic 3840x2160 PNG decoded on the worker",
     "BM_WorkerStillDecode/0", "BM_StbStillDecode/0", "BM_StillDecodeHere/0", 1.0, "stb_image"),
    ("still_decode_ratio_2160p_jpeg", "A photographic 3840x2160 JPEG (4:2:0) decoded on the worker",
     "BM_WorkerStillDecode/1", "BM_LibjpegStillDecode", "BM_StillDecodeHere/1", 1.1, "libjpeg-turbo alone"),
    ("webp_still_decode_ratio_1080p", "A photographic 1920x1080 still WebP (lossy) decoded on the worker",
     "BM_WorkerStillWebp", "BM_LibwebpStillDecode", "", 1.05, "WebPDecodeRGBA alone"),
]


# The members of summary.json, one line each: its name and how it comes from the times.
SUMMARY = [
    ("poll_ratio", lambda t: ratio(t, "BM_PollUnchangedCommand/0", "BM_BareBlockRead/0")),
    ("gif_load_ratio_first_frame_only", lambda t: ratio(t, "BM_GifInit/100", "BM_NsgifDecode/100")),
    ("gif_load_ratio_playing", lambda t: ratio(t, "BM_GifInitPlaying/100", "BM_NsgifFirstFrame/100")),
    ("gif_load_stall_frames_60fps_first_frame_only", lambda t: stall_frames_60fps(t, "BM_GifInit/100")),
    ("gif_load_stall_frames_60fps_playing", lambda t: stall_frames_60fps(t, "BM_GifInitPlaying/100")),
    ("gif_advance_ratio", lambda t: ratio(t, "BM_GifAdvance", "BM_NsgifAdvance")),
    ("sources_per_core_60fps", sources_per_core_60fps),
    ("watch_check_ratio", lambda t: ratio(t, "BM_WatchCheck", "BM_BareFileInfo")),
] + [(name, lambda t, plugin=plugin, bare=bare: ratio(t, plugin, bare))
     for name, _, plugin, bare, _, _ in RENDER_THREAD] + [
    ("gif_late_frames_1080p_25fps", lambda t: t.get(LATE_FRAMES)),
] + [(name, lambda t, key=key: t.get(key)) for name, key, _, _ in RESIDENT] + [(name, lambda t, plugin=plugin, bare=bare: ratio(t, plugin, bare))
     for name, _, plugin, bare, _, _, _ in STILL_DECODE]


def write_summary(times, path):
    """One object of figures by name; a figure whose benchmarks did not run is null."""
    summary = {}
    for name, figure in SUMMARY:
        value = figure(times)
        summary[name] = None if value is None else round(value, 4)
    with open(path, "w") as f:
        json.dump(summary, f, indent=2)
        f.write("\n")



def fixture_lines(sizes):
    """What the GIF fixtures are, in plain words, with their sizes where they were measured."""
    lzw, raw = sizes.get("BM_GifFileRead/100"), sizes.get("BM_GifFileReadUncompressed/100")
    lines = ["The GIFs are %dx%d with a 64-colour table, looping, written by the project's own GIF writer "
             "(tests/support/GifWriter) with real LZW compression as GIF encoders write it: codes from 7 bits "
             "widening to 12, a dictionary of up to 4096 codes cleared when full. Every frame is a whole "
             "picture (no sub-rectangles, no transparency): diagonal bands of a gradient moving 3 pixels a "
             "frame, dithered (one pixel in four one colour up), a disc of reversed colours crossing the "
             "picture, and one pixel in sixteen random, so that it compresses about as a dithered video clip "
             "does." % (SIDE, SIDE)]
    if lzw and raw:
        lines[0] += (" 100 frames take %s (%.1f KB a frame), %.1f times smaller than the same frames stored "
                     "uncompressed." % (megabytes(lzw), lzw / 100 / 1e3, raw / lzw))
    if raw:
        lines.append("The worst-case rows store the same 100 frames uncompressed, one 9-bit code per pixel "
                     "(%s): no real encoder writes such a file, but the loader must still read it all." %
                     megabytes(raw))
    return lines


def file_table(times, sizes):
    """The 100-frame playing load of each store, taken apart: the file read that the bare limit
    leaves out, and libnsgif run on the bytes just read."""
    out = ["", "## The 100-frame load to play, taken apart", "",
           "| GIF file | Size | Read into memory | libnsgif alone (bare limit) | Read, then libnsgif | "
           "Load to play | Load / bare limit | Load / (read, then libnsgif) |",
           "|---|---:|---:|---:|---:|---:|---:|---:|"]
    rows = 0
    for storage, suffix in STORAGES:
        parts = load_parts(times, suffix)
        if not parts:
            continue
        read, bare, after_read, load = parts
        out.append("| %s | %s | %s | %s | %s | %s | %.2f | %.2f |" %
                   (storage, megabytes(sizes.get("BM_GifFileRead%s/100" % suffix, float("nan"))), human(read),
                    human(bare), human(after_read), human(load), load / bare, load / after_read))
        rows += 1
    return out if rows else []


# The targets: the figure of summary.json, the limit, and whether it must stay at most or below it.
TARGETS = [
    ("gif_load_ratio_playing", 1.10, "at most", "a 100-frame playing load beside libnsgif alone"),
    ("gif_advance_ratio", 1.15, "at most", "a playing GIF's next frame beside its bare limit"),
    ("gif_load_stall_frames_60fps_playing", 1.0, "below", "a 100-frame playing load, in frames of 60 fps"),
] + [(name, limit, "at most", work) for name, work, _, _, _, limit in RENDER_THREAD] + [
    ("gif_late_frames_1080p_25fps", 0, "at most",
     "frames of a playing 25 fps 1920x1080 GIF shown more than one 60 fps frame late in 10 s"),
] + [(name, limit, "at most", what) for name, _, limit, what in RESIDENT] + [(name, limit, "at most", work[0].lower() + work[1:] + " beside " + bare_is)
     for name, work, _, _, _, limit, bare_is in STILL_DECODE]


def met_target(value, limit, kind):
    if kind == "at least":
        return value >= limit
    return value <= limit if kind == "at most" else value < limit


def render_thread_table(times):
    """A row per figure of the render thread at broadcast sizes, with its target and whether it
    is met; a figure whose benchmarks did not run says so."""
    out = ["", "## The render thread at broadcast sizes, paced at 60 fps", "",
           "| Work | Plugin | Bare limit | Ratio | Bare limit is | Target | Met |",
           "|---|---:|---:|---:|---|---:|---|"]
    for name, work, plugin, bare, limit_is, target in RENDER_THREAD:
        value = ratio(times, plugin, bare)
        if value is None:
            out.append("| %s | not measured | %s | | %s | at most %.2f | not measured |" %
                       (work, human(times[bare]) if bare in times else "not measured", limit_is, target))
            continue
        out.append("| %s | %s | %s | %.2f | %s | at most %.2f | %s |" %
                   (work, human(times[plugin]), human(times[bare]), value, limit_is, target,
                    "met" if met_target(value, target, "at most") else "missed"))
    if LATE_FRAMES in times:
        late = times[LATE_FRAMES]
        out.append("| Playing 25 fps 1920x1080 GIF for 10 s: frames shown more than one 60 fps frame late | "
                   "%g of %g | | | | at most 0 | %s |" %
                   (late, times.get("BM_GifLateFrames:frames_shown", float("nan")),
                    "met" if met_target(late, 0, "at most") else "missed"))
    return out if len(out) > 5 else []


def still_decode_table(times):
    """A row per still format: the worker's decode, the decoders alone, stb_image, the ratio and
    its target."""
    out = ["", "## Still pictures", "",
           "| Work | Worker | Decoders alone | Bare limit | Bare limit is | stb_image | Ratio | File | Target | Met |",
           "|---|---:|---:|---:|---|---:|---:|---:|---:|---|"]
    for name, work, plugin, bare, here, target, bare_is in STILL_DECODE:
        value = ratio(times, plugin, bare)
        if value is None:
            continue
        size = times.get(plugin + ":fileBytes")
        stb = "BM_StbStillDecode/" + plugin.rsplit("/", 1)[-1] if plugin.startswith("BM_WorkerStillDecode/") else ""
        out.append("| %s | %s | %s | %s | %s | %s | %.2f | %s | at most %.2f | %s |" %
                   (work, human(times[plugin]), human(times[here]) if here in times else "not measured",
                    human(times[bare]), bare_is, human(times[stb]) if stb in times else "",
                    value, megabytes(size) if size else "", target,
                    "met" if met_target(value, target, "at most") else "missed"))
    return out if len(out) > 5 else []


def render_thread_lines(times):
    """What the render thread's figures say, in frames of the broadcast."""
    lines = []
    for name, work, plugin, bare, _, _ in RENDER_THREAD:
        worst = plugin.split(":")[0] + ":worst_tick_ns"
        if plugin in times and worst in times:
            lines.append("- %s: %s as the median, %.1f frames of 60 fps; the worst %s." %
                         (work, human(times[plugin]), times[plugin] / 1e6 / FRAME_MS, human(times[worst])))
    sizes = [(what, times.get(key + ":fileBytes")) for what, key in
             (("1920x1080 PNG", "BM_StillCommandTicks/1080"), ("3840x2160 PNG", "BM_StillCommandTicks/2160"),
              ("50-frame 1920x1080 GIF", "BM_GifCommandTicks"))]
    sizes = ["a %s %s" % (what, megabytes(size)) for what, size in sizes if size]
    if sizes:
        lines.append("- The pictures are photographic: a plasma with noise in every pixel, PNGs in RGB written by "
                     "stb_image_write, GIFs of 64 colours dithered and LZW-compressed by the project's GIF writer, "
                     "each frame moved on; %s." % ", ".join(sizes))
    renders = [times[k] for k in times if k.endswith(":longest_render_ns")]
    if renders:
        lines.append("- The Renders beside those Ticks, which draw the texture the source has, took at most %s: "
                     "the stand-in host's drawing in software, the same whatever the picture, so the figures "
                     "leave it out." % human(max(renders)))
    if LATE_FRAMES in times:
        lines.append("- Over 10 s of a playing 25 fps 1920x1080 GIF at 60 fps, %g of %g frames shown were more "
                     "than one frame late (the worst by %s), %g due and never drawn." %
                     (times[LATE_FRAMES], times.get("BM_GifLateFrames:frames_shown", float("nan")),
                      human(times.get("BM_GifLateFrames:worst_lateness_ns", float("nan"))),
                      times.get("BM_GifLateFrames:skipped_frames", float("nan"))))
    if "BM_WorkerGifFrame" not in times and "BM_NsgifGifFrame" in times:
        lines.append("- A 1920x1080 GIF frame takes libnsgif alone %s; the decode worker's time per frame is "
                     "not measured yet." % human(times["BM_NsgifGifFrame"]))
    return lines


def resident_lines(times):
    """What the resident-memory processes kept, in megabytes."""
    lines = []
    flood = "BM_FloodResident/0"
    if flood + ":after_mb" in times:
        lines.append("- One source given 50 commands in one second, each naming a 3840x2160 PNG (two photographic "
                     "pictures in turn, each command another file): %.0f MB resident before, %.0f MB once the last "
                     "shows and memory held still for 1 s (%.1f s after the last command), %.0f MB at the "
                     "peak; one picture's pixels are %.0f MB." %
                     (times[flood + ":before_mb"], times[flood + ":after_mb"],
                      times.get(flood + ":after_command_ms", float("nan")) / 1e3, times[flood + ":peak_mb"],
                      3840 * 2160 * 4 / 1e6))
    hundred = "BM_HundredSourcesResident"
    if hundred + ":background_shown_mb" in times:
        lines.append("- 100 sources each given one 3840x2160 PNG by the host, once all show it: %.0f MB resident "
                     "loaded in the background (%.0f MB at the peak, %.0f MB once memory held still), %.0f MB "
                     "loaded on the calling thread (%.0f MB at the peak)." %
                     (times[hundred + ":background_shown_mb"], times[hundred + ":background_peak_mb"],
                      times[hundred + ":background_after_mb"], times[hundred + ":calling_shown_mb"],
                      times[hundred + ":calling_peak_mb"]))
    huge = "BM_SupersededHugePeak"
    if huge + ":many_peak_mb" in times:
        lines.append("- One source given 8 commands 30 ms apart, each naming a 16384x16384 PNG: %.0f MB resident at "
                     "the peak, beside %.0f MB for one such command; a newer command cancels the older one's load, "
                     "and the next load starts once it has ended." %
                     (times[huge + ":many_peak_mb"], times[huge + ":one_peak_mb"]))
    return lines


def target_lines(times):
    lines = []
    for name, limit, kind, what in TARGETS:
        value = dict(SUMMARY)[name](times)
        if value is None:
            lines.append("- %s (`%s`): not measured, target %s %.2f." %
                         (what[0].upper() + what[1:], name, kind, limit))
            continue
        met = met_target(value, limit, kind)
        lines.append("- %s (`%s`): %.2f, target %s %.2f: %s." %
                     (what[0].upper() + what[1:], name, value, kind, limit, "met" if met else "missed"))
    return ["", "## Targets", ""] + lines if lines else []


def write_table(times, sizes, path):
    out = ["# Benchmarks: the plugin's work beside its bare limit", "",
           "| Work | Plugin | Bare limit | Ratio | Bare limit is |", "|---|---:|---:|---:|---|"]
    for work, plugin, bare, limit in rows_of(times):
        out.append("| %s | %s | %s | %.2f | %s |" % (work, human(plugin), human(bare), plugin / bare, limit))
    out += file_table(times, sizes)
    out += render_thread_table(times)
    out += still_decode_table(times)
    out += ["", "Times are real time per operation on one core, the median of the runs where there are "
            "several; on a shared machine a ratio can move by a tenth from one run to the next."]
    out += fixture_lines(sizes)
    out += target_lines(times)
    out += ["", "## What the figures say", ""] + conclusions(times, sizes) + render_thread_lines(times) + \
        resident_lines(times) + [""]
    with open(path, "w") as f:
        f.write("\n".join(out))


# GIFs played by the real-time host program itself (GifHostBench.cpp): kudovane-host at 60 fps
# of real time on a scene of 1920x1080 GIFs at 4 hundredths a frame, each frame's number read
# back from the canvas it drew; a frame is late when it reaches the output more than one 60 fps
# frame after it was due, or never. The busy figure is a fraction of the frames due.
# The capacity runs on 7 cores (/7) and on all the run may use (/0); the machine ratio sets the
# capacity beside what the cores could decode bare: cores x 40 ms / libnsgif's frame time on the
# same GIF, measured in the same run.
GIF_HOST_CAPACITY = "BM_GifHostCapacity/7"
GIF_HOST_CAPACITY_ALL = "BM_GifHostCapacity/0"
GIF_HOST_BUSY = "BM_GifHostBusy"
NSGIF_MARKED_FRAME = "BM_NsgifMarkedGifFrame"
GIF_FRAME_NS = 40e6


def capacity_machine_ratio(times, capacity):
    played, cores, frame = (times.get(capacity + ":capacity"), times.get(capacity + ":cores"),
                            times.get(NSGIF_MARKED_FRAME))
    if played is None or not cores or not frame:
        return None
    return played / (cores * GIF_FRAME_NS / frame)


SUMMARY += [
    ("gif_capacity_1080p_25fps", lambda t: t.get(GIF_HOST_CAPACITY + ":capacity")),
    ("gif_capacity_per_decode_thread", lambda t: t.get(GIF_HOST_CAPACITY + ":per_decode_thread")),
    ("gif_late_frames_1080p_25fps_busy", lambda t: t.get(GIF_HOST_BUSY + ":late_fraction")),
    ("gif_capacity_1080p_25fps_all_cores", lambda t: t.get(GIF_HOST_CAPACITY_ALL + ":capacity")),
    ("gif_capacity_machine_ratio", lambda t: capacity_machine_ratio(t, GIF_HOST_CAPACITY)),
    ("gif_capacity_machine_ratio_all_cores", lambda t: capacity_machine_ratio(t, GIF_HOST_CAPACITY_ALL)),
]
TARGETS += [
    ("gif_capacity_per_decode_thread", 2.0, "at least",
     "1920x1080 GIFs at 25 fps playing at once in the real-time host with at most 1 frame in 100 late or "
     "never over 10 s, per decode worker thread"),
    ("gif_late_frames_1080p_25fps_busy", 0.01, "at most",
     "the share of frames of one 1920x1080 GIF at 25 fps shown late or never over 10 s in the real-time host, "
     "with a busy loop of ordinary priority on every core"),
    ("gif_capacity_machine_ratio", 0.8, "at least",
     "1920x1080 GIFs at 25 fps playing at once on 7 cores with at most 1 frame in 100 late, beside what the "
     "cores could decode bare (cores x 40 ms / libnsgif's frame time)"),
    ("gif_capacity_machine_ratio_all_cores", 0.8, "at least",
     "the same on all the cores the run may use"),
]


# ---- the plot: a small canvas with a 5 by 7 pixel font ----

GLYPHS = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "10001", "11001", "10101", "10011", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    ",": ["00000", "00000", "00000", "00000", "01100", "00100", "01000"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    "(": ["00010", "00100", "01000", "01000", "01000", "00100", "00010"],
    ")": ["01000", "00100", "00010", "00010", "00010", "00100", "01000"],
    "/": ["00001", "00010", "00010", "00100", "01000", "01000", "10000"],
    " ": ["00000"] * 7,
}


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = bytearray(b"\xff" * (width * height * 3))

    def dot(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            i = (y * self.width + x) * 3
            self.pixels[i:i + 3] = bytes(colour)

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(int(y0), int(y1) + 1):
            for x in range(int(x0), int(x1) + 1):
                self.dot(x, y, colour)

    def line(self, x0, y0, x1, y1, colour, thick=1):
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for s in range(steps + 1):
            t = s / float(steps)
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            self.rect(x - thick // 2, y - thick // 2, x + thick // 2, y + thick // 2, colour)

    def text(self, x, y, text, colour, scale=2):
        for ch in text.upper():
            glyph = GLYPHS.get(ch, GLYPHS[" "])
            for row, bits in enumerate(glyph):
                for col, bit in enumerate(bits):
                    if bit == "1":
                        self.rect(x + col * scale, y + row * scale, x + col * scale + scale - 1,
                                  y + row * scale + scale - 1, colour)
            x += 6 * scale

    def png(self, path):
        raw = b"".join(b"\x00" + bytes(self.pixels[y * self.width * 3:(y + 1) * self.width * 3])
                       for y in range(self.height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            f.write(chunk(b"IEND", b""))


def nice_step(span, ticks):
    raw = span / float(ticks)
    magnitude = 10 ** len(str(int(raw))) / 10.0 if raw >= 1 else 0.1
    while magnitude > raw:
        magnitude /= 10.0
    for m in (1, 2, 5, 10):
        if magnitude * m >= raw:
            return magnitude * m
    return magnitude * 10


def write_plot(times, path):
    frames = arguments(times, "BM_GifInit")

    def points(name):
        return [(f, times["%s/%d" % (name, f)] / 1e6) for f in frames if "%s/%d" % (name, f) in times]

    # Each loader line is followed by its bare limit, drawn narrower on top of it.
    series = [("INIT, FIRST FRAME ONLY", (31, 119, 180), points("BM_GifInit")),
              ("LIBNSGIF, EVERY FRAME", (230, 120, 20), points("BM_NsgifDecode")),
              ("INIT, PLAYING", (40, 160, 60), points("BM_GifInitPlaying")),
              ("LIBNSGIF, FRAME 0", (150, 60, 170), points("BM_NsgifFirstFrame"))]
    series = [s for s in series if s[2]]
    if not frames:
        return False
    width, height = 760, 480
    left, right, top, bottom = 90, 30, 60, 70
    c = Canvas(width, height)
    x_max = max(frames) * 1.05
    y_max = max(y for _, _, pts in series for _, y in pts) * 1.1
    y_step = nice_step(y_max, 6)
    y_max = y_step * (int(y_max / y_step) + 1)
    x_step = nice_step(x_max, 10)

    def px(x):
        return left + (width - left - right) * x / x_max

    def py(y):
        return height - bottom - (height - top - bottom) * y / y_max

    grey, black = (220, 220, 220), (0, 0, 0)
    y = 0.0
    while y <= y_max + 1e-9:
        c.line(left, py(y), width - right, py(y), grey)
        label = ("%g" % y)
        c.text(left - 8 - 12 * len(label), py(y) - 7, label, black)
        y += y_step
    x = 0.0
    while x <= x_max:
        c.line(px(x), top, px(x), height - bottom, grey)
        label = "%g" % x
        c.text(px(x) - 6 * len(label), height - bottom + 8, label, black)
        x += x_step
    # The 60 fps frame budget.
    if FRAME_MS < y_max:
        c.line(left, py(FRAME_MS), width - right, py(FRAME_MS), (200, 40, 40))
        c.text(width - right - 12 * 17, py(FRAME_MS) - 18, "ONE FRAME AT 60FPS", (200, 40, 40))
    c.line(left, top, left, height - bottom, black, 2)
    c.line(left, height - bottom, width - right, height - bottom, black, 2)
    # The loader's line is drawn wider, so that the decoder's shows on top of it where they meet.
    for (name, colour, pts), thick in zip(series, (7, 3, 7, 3)):
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            c.line(px(x0), py(y0), px(x1), py(y1), colour, thick)
        for x1, y1 in pts:
            c.rect(px(x1) - 4, py(y1) - 4, px(x1) + 4, py(y1) + 4, colour)
    c.text(left, 14, "GIF LOAD TIME (MS) BY FRAME COUNT, %dX%d" % (SIDE, SIDE), black)
    c.text((width - 12 * 6) // 2, height - 28, "FRAMES", black)
    legend_y = top + 10
    for name, colour, _ in series:
        c.rect(left + 20, legend_y + 2, left + 40, legend_y + 12, colour)
        c.text(left + 50, legend_y, name, black)
        legend_y += 24
    c.png(path)
    return True


def refuse(argument, why):
    """Says which argument is wrong and how to ask for the usage; the exit status is 2."""
    sys.stderr.write("bench_report.py: %s '%s'\nTry 'scripts/bench_report.py --help'.\n" % (why, argument))
    return 2


def main():
    arguments = sys.argv[1:]
    if "--help" in arguments or "-h" in arguments:
        sys.stdout.write(__doc__)
        return 0
    for argument in arguments:
        if argument.startswith("-"):
            return refuse(argument, "unknown option")
    if len(arguments) > 2:
        return refuse(arguments[2], "unexpected argument")
    if len(arguments) != 2:
        sys.stderr.write("Usage: scripts/bench_report.py BENCH.json OUTDIR (scripts/bench.sh runs it)\n")
        return 2
    times = load(sys.argv[1])
    load_shows(times, sys.argv[2])
    write_table(times, file_sizes(sys.argv[1]), sys.argv[2] + "/table.md")
    write_summary(times, sys.argv[2] + "/summary.json")
    if not write_plot(times, sys.argv[2] + "/gif-load.png"):
        sys.stderr.write("bench_report.py: no GIF figures to plot\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
