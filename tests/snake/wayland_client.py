# SPDX-License-Identifier: MIT
"""A Wayland client of the test's own that speaks only wl_display.sync, written straight to the
socket: enough to know when a compositor has passed on all it had."""

import socket
import struct


class WaylandConnection:
    """One connection to the compositor listening at `path`."""

    DISPLAY = 1  # the object id the protocol gives wl_display
    SYNC = 0  # wl_display's request that a callback's done answers

    def __init__(self, path):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(path)
        self.next_id = self.DISPLAY + 1
        self.unread = b""

    def close(self):
        self.socket.close()

    def sync(self, timeout=30):
        """Returns once the compositor has answered a sync, and once more: it writes to every
        client in one go before it waits again, so after the second answer all it sent in the
        pass of the first, to any client, is in that client's socket."""
        for _ in range(2):
            callback, self.next_id = self.next_id, self.next_id + 1
            self.socket.sendall(struct.pack("=III", self.DISPLAY, 12 << 16 | self.SYNC,
                                            callback))
            self.socket.settimeout(timeout)
            while not self._said_done(callback):
                more = self.socket.recv(4096)
                if not more:
                    raise AssertionError("the compositor hung up on a sync")
                self.unread += more

    def _said_done(self, callback):
        """Reads the messages in hand; tells whether the callback's done is among them."""
        while len(self.unread) >= 8:
            sender, size_opcode = struct.unpack_from("=II", self.unread)
            size = size_opcode >> 16
            if len(self.unread) < size:
                break
            self.unread = self.unread[size:]
            if sender == callback:
                return True
        return False
