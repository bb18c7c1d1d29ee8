#!/usr/bin/python3
"""An independent rendering of a line of text: Pillow with its raqm layout
(HarfBuzz shaping, FriBidi ordering), the reference the shaped-text tests
hold the pad's display against.

Reads a JSON list of jobs on standard input and writes a JSON list with, per
job, the shaped advance ("length", pixels as a float), the line metrics
("ascent", "descent") and the dark pixels ("ink": [x, y] pairs relative to
the pen's start on the baseline).

A job is {"pieces": [piece, ...], "size", "depth"}: the pieces are drawn one
after the other on one baseline, each starting where the one before ends. A
piece is {"text", "direction"?} with its font as {"file", "index"?} or as
{"pattern"}, a fontconfig pattern that fc-match resolves (so a test can ask
which installed font fontconfig gives for a family and a character). Depth 1
renders for a one-bit display (mono hinting, Pillow's mode "1"); any other
depth anti-aliased, a pixel counting as dark from half coverage on.
"""
import json
import os
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFont, features


def font_file(piece):
    if "file" in piece:
        return piece["file"], piece.get("index", 0)
    # fc-match runs outside the virtual pad's preload, which has nothing to give it.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    answer = subprocess.run(["fc-match", "-f", "%{file}|%{index}", piece["pattern"]], env=env, check=True,
                            capture_output=True, text=True).stdout
    file, index = answer.split("|")
    return file, int(index or 0)


def render_piece(piece, size, depth):
    file, index = font_file(piece)
    font = ImageFont.truetype(file, size, index=index, layout_engine=ImageFont.Layout.RAQM)
    mono = depth == 1
    mode = "1" if mono else "L"
    direction = piece.get("direction")
    length = font.getlength(piece["text"], mode=mode, direction=direction)
    ascent, descent = font.getmetrics()
    margin = size * 2
    width = int(length) + 2 * margin
    height = ascent + descent + 2 * margin
    image = Image.new(mode, (width, height), 1 if mono else 255)
    draw = ImageDraw.Draw(image)
    draw.fontmode = "1" if mono else "L"
    draw.text((margin, margin + ascent), piece["text"], font=font, fill=0, anchor="ls", direction=direction)
    pixels = image.load()
    ink = [[x - margin, y - margin - ascent] for y in range(height) for x in range(width)
           if (pixels[x, y] == 0 if mono else pixels[x, y] < 128)]
    return {"length": length, "ascent": ascent, "descent": descent, "ink": ink}


def render(job):
    line = {"length": 0.0, "ascent": 0, "descent": 0, "ink": []}
    for piece in job["pieces"]:
        drawn = render_piece(piece, job["size"], job.get("depth", 1))
        pen = round(line["length"])
        line["ink"] += [[x + pen, y] for x, y in drawn["ink"]]
        line["length"] += drawn["length"]
        line["ascent"] = max(line["ascent"], drawn["ascent"])
        line["descent"] = max(line["descent"], drawn["descent"])
    return line


def main():
    if not features.check("raqm"):
        sys.exit("Pillow here has no raqm layout")
    print(json.dumps([render(job) for job in json.load(sys.stdin)]))


if __name__ == "__main__":
    main()
