#!/usr/bin/python3
"""What the spooler's log view shows for a log file, step by step from its description:
the log is read line by line in pieces of at most 1021 characters (any run of CR before
LF ends a line, shown as CR LF); past a total of 20,000 characters the text begins with
"...", CR LF, and lines are dropped from the front until at most 19,990 remain; lines
are appended while the text stays within 19,999 characters; a view of more than 10 lines
scrolls to its last 10.

usage: log_tail_model.py LOG EXPECTED_TEXT  (prints the first line in view)"""
import sys

PIECE = 1021


def pieces(data):
    out = []
    lines = data.split(b"\n")
    for number, line in enumerate(lines):
        ended = number < len(lines) - 1
        if ended:
            line = line.rstrip(b"\r")
        chunks = [line[i:i + PIECE] for i in range(0, len(line), PIECE)]
        if ended:
            if chunks and len(chunks[-1]) < PIECE:
                chunks[-1] += b"\r\n"
            else:
                chunks.append(b"\r\n")
        out.extend(chunks)
    return out


def main():
    with open(sys.argv[1], "rb") as f:
        lines = pieces(f.read())
    total = sum(len(p) for p in lines)
    text = b""
    if total > 20000:
        text = b"...\r\n"
        while lines and total > 19990:
            total -= len(lines.pop(0))
    for piece in lines:
        if len(text) + len(piece) > 19999:
            break
        text += piece
    with open(sys.argv[2], "wb") as f:
        f.write(text)
    count = text.count(b"\r\n") + 1
    print(count - 10 if count > 10 else 0)


main()
