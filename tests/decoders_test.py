#!/usr/bin/env python3
"""Has a real PGM reader decode grayramp's images and checks that it gives
back grayramp's samples.

    decoders_test.py pillow GRAYRAMP...
    decoders_test.py imagemagick CONVERT GRAYRAMP...

GRAYRAMP... is the command that runs grayramp: the program, after an
emulator where the build is for another machine.

Exits 77 (skipped) when the reader is not installed.
"""
import subprocess
import sys

SKIPPED = 77
SHAPES = [("-lr", 61, 7), ("-tb", 5, 300), ("-rectangle", 64, 37), ("-ellipse", 50, 51)]
MAXVALS = [255, 1000, 65535]


def grayramp(command, args):
    return subprocess.run(command + args, check=True, capture_output=True).stdout


def our_samples(image):
    """The header and samples, read the plain way: P5 or P2."""
    fields, at = [], 2
    while len(fields) < 3:
        while image[at:at + 1].isspace():
            at += 1
        start = at
        while image[at:at + 1].isdigit():
            at += 1
        fields.append(int(image[start:at]))
    width, height, maxval = fields
    raster = image[at + 1:]
    if image[:2] == b"P2":
        samples = [int(word) for word in raster.split()]
    elif maxval < 256:
        samples = list(raster)
    else:
        samples = [raster[i] << 8 | raster[i + 1] for i in range(0, len(raster), 2)]
    assert len(samples) == width * height, "raster length"
    return width, height, maxval, samples


def pillow_decoder():
    try:
        from PIL import Image
    except ImportError:
        return None
    import io

    def decode(image):
        with Image.open(io.BytesIO(image)) as picture:
            picture.load()
            full = 255 if picture.mode == "L" else 65535
            return picture.size, full, list(picture.getdata())
    return decode


def imagemagick_decoder(convert):
    try:
        subprocess.run([convert, "-version"], check=True, capture_output=True)
    except (OSError, subprocess.CalledProcessError):
        return None

    def decode(image):
        size = subprocess.run([convert, "pgm:-", "-format", "%w %h", "info:-"], input=image,
                              check=True, capture_output=True).stdout.split()
        raw = subprocess.run([convert, "pgm:-", "-depth", "16", "-endian", "MSB", "gray:-"],
                             input=image, check=True, capture_output=True).stdout
        samples = [raw[i] << 8 | raw[i + 1] for i in range(0, len(raw), 2)]
        return (int(size[0]), int(size[1])), 65535, samples
    return decode


def main():
    reader = sys.argv[1]
    if reader == "pillow":
        decode, command = pillow_decoder(), sys.argv[2:]
    else:
        decode, command = imagemagick_decoder(sys.argv[2]), sys.argv[3:]
    if decode is None:
        print(f"{reader} is not installed: skipped")
        return SKIPPED
    failures = checked = 0
    for kind, width, height in SHAPES:
        for maxval in MAXVALS:
            for plain in ([], ["-plain"]):
                args = [kind, "-maxval", str(maxval)] + plain + [str(width), str(height)]
                image = grayramp(command, args)
                ours = our_samples(image)
                size, full, theirs = decode(image)
                # A reader may rescale to its full range; scaled back, every
                # sample must be grayramp's.
                back = [(value * maxval + full // 2) // full for value in theirs]
                checked += 1
                if size != (width, height) or ours[:3] != (width, height, maxval) \
                        or back != ours[3]:
                    failures += 1
                    print(f"FAIL: grayramp {' '.join(args)}: {reader} decodes it differently")
    print(f"{checked - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
