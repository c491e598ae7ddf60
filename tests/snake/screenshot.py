# SPDX-License-Identifier: MIT
"""Pictures of an X screen of any TrueColor depth (15, 16, 24 or 30 bits), read as 8-bit
colours, in canvas pixels (blocks of the desktop's scale) or in single screen pixels."""

import array
import subprocess
import sys


class Channel:
    """One colour channel of a TrueColor pixel, read as its top eight bits."""

    def __init__(self, mask):
        self.shift = (mask & -mask).bit_length() - 1
        self.bits = bin(mask).count("1")
        self.mask = mask

    def read(self, pixel):
        value = (pixel & self.mask) >> self.shift
        return value >> (self.bits - 8) if self.bits >= 8 else value << (8 - self.bits)

    def encode(self, value):
        """Returns an 8-bit value as this channel's bits, its top bits repeated where wider."""
        wide = value << (self.bits - 8) | value >> (16 - self.bits) if self.bits > 8 else \
            value >> (8 - self.bits)
        return wide << self.shift

    def quantize(self, value):
        """Returns what a screen of this channel's width keeps of an 8-bit value."""
        return value if self.bits >= 8 else value >> (8 - self.bits) << (8 - self.bits)


class Screenshot:
    """A picture of the screen of any TrueColor depth, read in the canvas pixels of `scale`."""

    def __init__(self, data, width, height, bytes_per_line, bits_per_pixel, masks, big_endian,
                 scale):
        """Takes a ZPixmap image as the server sends it: `data` is `height` rows of
        `bytes_per_line` bytes, `masks` are the red, green and blue masks of its visual."""
        self.width, self.height, self.scale = width, height, scale
        self.channels = [Channel(mask) for mask in masks]
        size = bits_per_pixel // 8
        words = memoryview(data).cast({2: "H", 4: "I"}[size])
        if big_endian != (sys.byteorder == "big"):
            words = array.array(words.format, words)
            words.byteswap()
        self.words = words
        self.stride = bytes_per_line // size
        self.columns = self.width // scale
        self._canvas = None
        self.decoded = {}
        self.distinct = None

    @property
    def canvas(self):
        """Lists the top left pixel of every block, row by row: what the canvas shows. Gathers
        them when first asked, since a large picture takes a while."""
        if self._canvas is None:
            self._canvas = []
            for y in range(self.height // self.scale):
                start = y * self.scale * self.stride
                self._canvas.extend(
                    self.words[start:start + self.columns * self.scale:self.scale])
        return self._canvas

    def decode(self, word):
        if word not in self.decoded:
            self.decoded[word] = tuple(channel.read(word) for channel in self.channels)
        return self.decoded[word]

    def colour(self, rgb):
        """Returns an 8-bit colour as this screen shows it."""
        return tuple(channel.quantize(value) for channel, value in zip(self.channels, rgb))

    def physical(self, x, y):
        return self.decode(self.words[y * self.stride + x])

    def first(self, colour):
        """Returns the first physical pixel of this colour, row by row, or None. Searches the raw
        pixels, far quicker than `find` on a large picture."""
        word = sum(channel.encode(value) for channel, value in zip(self.channels, colour))
        size = self.words.itemsize
        data = self.words.tobytes()
        # Only the bytes that hold channels are compared: the others may hold anything.
        mask = sum(channel.mask for channel in self.channels).to_bytes(size, sys.byteorder)
        held = [i for i in range(size) if mask[i]]
        wanted = word.to_bytes(size, sys.byteorder)[held[0]:held[-1] + 1]
        at = data.find(wanted, held[0])
        while at >= 0 and (at - held[0]) % size:
            at = data.find(wanted, at + 1)
        at -= held[0]
        if at < 0:
            return None
        return (at // size % self.stride, at // size // self.stride)

    def pixel(self, x, y):
        """Returns the canvas pixel (x, y): the top left of its block."""
        return self.decode(self.canvas[y * self.columns + x])

    def find(self, colour, left, top, right, bottom):
        """Lists the canvas pixels of one colour within a rectangle (right and bottom exclusive)."""
        shown = self.colour(colour)
        if self.distinct is None:
            self.distinct = set(self.canvas)
        words = {word for word in self.distinct if self.decode(word) == shown}
        right = min(right, self.columns)
        found = []
        for y in range(top, min(bottom, self.height // self.scale)):
            row = self.canvas[y * self.columns + left:y * self.columns + right]
            found.extend((left + x, y) for x, word in enumerate(row) if word in words)
        return found

    def save_png(self, path):
        """Writes this very picture to a PNG file."""
        rgb = bytes(value for y in range(self.height) for x in range(self.width)
                    for value in self.physical(x, y))
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8",
                        "rgb:-", "-strip", f"png:{path}"], input=rgb, timeout=20, check=True)
