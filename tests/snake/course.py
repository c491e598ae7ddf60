# SPDX-License-Identifier: MIT
"""A game steered round the field, right, down and left, while the clock is read: the head's
places and the times of the pictures it was seen in give its ticks' time. The keys need not come
at once, since the turns are counted where they were seen."""

import time

COURSE_TICKS = 100


class Course:
    def __init__(self, game):
        self.game = game
        self.start = self.column = self.end = None
        self.turned_down = self.turned_left = False

    def look(self):
        """Looks at the head once and steers; returns whether the course is run."""
        before = time.monotonic()
        head = self.game.head(self.game.shot())
        after = time.monotonic()
        if head is None:
            return False
        x, y = head
        if self.start is None:
            if x >= 110 and y == 100:
                self.start = (before, after, x)
        elif not self.turned_down:
            if x >= 500:
                self.game.desktop.press(self.game.window, "Down")
                self.turned_down = True
        elif self.column is None:
            if y > 100:
                self.column = x
        elif not self.turned_left:
            if y >= 350:
                self.game.desktop.press(self.game.window, "Left")
                self.turned_left = True
        elif x < self.column and self.ticks(x, y) >= COURSE_TICKS:
            self.end = (before, after, x, y)
            return True
        return False

    def ticks(self, x, row):
        """The ticks that took the head from the start to (x, row), on its way left."""
        return ((self.column - self.start[2]) + (row - 100) + (self.column - x)) // 10

    def tick_ms(self):
        """Milliseconds per tick, each end taken in the middle of the picture it was seen in."""
        (start_before, start_after, _), (end_before, end_after, x, row) = self.start, self.end
        middle = ((end_before + end_after) - (start_before + start_after)) / 2
        return middle * 1000 / self.ticks(x, row)

    def longest_ms(self):
        """The longest the course's ticks can have taken, from the first picture's start to the
        last picture's end, and how many ticks that span holds at least (the first seen picture's
        tick may have come late, and its successor's picture late to the screen)."""
        (start_before, _, _), (_, end_after, x, row) = self.start, self.end
        return (end_after - start_before) * 1000, self.ticks(x, row) - 2


def run_courses(courses, timeout=60):
    """Runs the courses at once, each looked at in turn, so that a busy machine slows all alike;
    returns whether all were run within the timeout."""
    deadline = time.monotonic() + timeout
    running = list(courses)
    while running:
        if time.monotonic() > deadline:
            return False
        running = [course for course in running if not course.look()]
    return True
