"""The small C++ emitter the generators share: the "generated, do not edit" first line, indented lines and
braced blocks."""
import os
from contextlib import contextmanager

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def banner(what, source, generator):
    """The first line of a generated file: what it holds, what it comes from, which script wrote it."""
    script = os.path.relpath(os.path.abspath(generator), ROOT).replace(os.sep, "/")
    return "// %s; generated from %s by %s, do not edit.\n" % (what, source, script)


class Banner:
    """The first line of every file one generator writes from one source: `.format(what=...)`."""

    def __init__(self, source, generator):
        self.source, self.generator = source, generator

    def format(self, what):
        return banner(what, self.source, self.generator)


class Code:
    """Lines of C++ at a running indentation of four spaces a level."""

    def __init__(self, first=""):
        self.parts = [first] if first else []
        self.level = 0

    def line(self, text=""):
        self.parts.append(("    " * self.level + text if text else "") + "\n")

    def lines(self, *texts):
        for text in texts:
            self.line(text)

    @contextmanager
    def indented(self):
        self.level += 1
        try:
            yield
        finally:
            self.level -= 1

    @contextmanager
    def block(self, head, close="}", indent=True):
        """`head`, then the body between braces on lines of their own: one level in, or (a namespace, a
        switch with its case labels) at the braces' level."""
        if head:
            self.line(head)
        self.line("{")
        if indent:
            with self.indented():
                yield
        else:
            yield
        self.line(close)

    @contextmanager
    def namespace(self, name="", padded=False):
        """`namespace name` (unnamed for no name) with its body at the braces' level and a closing brace that
        names it; `padded` puts a blank line inside each brace."""
        label = ("namespace " + name).rstrip()
        with self.block(label, close="} // " + label, indent=False):
            if padded:
                self.line()
            yield
            if padded:
                self.line()

    def initializer(self, head, items, close="};"):
        """`head` (ending in its opening brace), one item a line one level in, each with its comma, then `close`."""
        self.line(head)
        with self.indented():
            for item in items:
                self.line(item + ",")
        self.line(close)

    def text(self):
        return "".join(self.parts)
