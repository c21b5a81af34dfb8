#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal and types answers at its prompts.

The command sees a real terminal, so answers are echoed where a user would see
them and a hidden read shows nothing. An answer is typed only when the command
has been quiet for a moment with its last output not ending a line: a prompt
is waiting. Everything is shown as it comes and saved as an asciicast v2
recording (output events, and an input event per answer).

Usage: pty_answer.py --cast FILE [--answer LINE]... [--replace OLD NEW]... -- CMD...
"""
import argparse
import codecs
import fcntl
import json
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

QUIET_SECONDS = 0.3
PROMPT_TIMEOUT_SECONDS = 10
SILENCE_TIMEOUT_SECONDS = 120


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cast", required=True, help="where to save the recording")
    parser.add_argument("--answer", action="append", default=[], help="one line to type, in order")
    parser.add_argument("--replace", nargs=2, action="append", default=[], metavar=("OLD", "NEW"),
                        help="text replaced in the saved recording only")
    parser.add_argument("--width", type=int, default=80)
    parser.add_argument("--height", type=int, default=50)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")

    pid, fd = pty.fork()
    if pid == 0:
        try:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", args.height, args.width, 0, 0))
            os.execvp(command[0], command)
        finally:
            os._exit(127)

    start = time.monotonic()
    events = []  # [seconds, "o" or "i", bytes]
    pending = list(args.answer)
    last_activity = start
    last_byte = b""
    failure = None
    out = sys.stdout.buffer
    while True:
        ready, _, _ = select.select([fd], [], [], 0.05)
        now = time.monotonic()
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:  # EIO once the command has gone
                data = b""
            if not data:
                break
            out.write(data)
            out.flush()
            events.append([now - start, "o", data])
            last_activity = now
            last_byte = data[-1:]
            continue
        waiting_at_prompt = last_byte not in (b"", b"\n")
        quiet = now - last_activity
        if waiting_at_prompt and pending and quiet >= QUIET_SECONDS:
            line = pending.pop(0)
            events.append([now - start, "i", (line + "\n").encode()])
            os.write(fd, (line + "\r").encode())
            last_activity = now
        elif waiting_at_prompt and not pending and quiet >= PROMPT_TIMEOUT_SECONDS:
            failure = "the command waits at a prompt, and no answer is left"
        elif quiet >= SILENCE_TIMEOUT_SECONDS:
            failure = "the command printed nothing for %d seconds" % SILENCE_TIMEOUT_SECONDS
        if failure:
            os.kill(pid, signal.SIGTERM)
            break

    _, status = os.waitpid(pid, 0)
    os.close(fd)
    save_cast(args, events)
    if failure:
        print("\npty_answer: " + failure, file=sys.stderr)
        return 1
    if pending:
        print("\npty_answer: %d answer(s) left untyped" % len(pending), file=sys.stderr)
        return 1
    return os.waitstatus_to_exitcode(status) if hasattr(os, "waitstatus_to_exitcode") else status >> 8


def save_cast(args, events):
    # Output between two answers becomes one event, so a replaced text split
    # over two reads is still found.
    merged = []
    for when, kind, data in events:
        if merged and kind == "o" and merged[-1][1] == "o":
            merged[-1][2] += data
        else:
            merged.append([when, kind, data])
    with open(args.cast, "w", encoding="utf-8") as cast:
        cast.write(json.dumps({"version": 2, "width": args.width, "height": args.height}) + "\n")
        for when, kind, data in merged:
            text = codecs.decode(data, "utf-8", "replace")
            for old, new in args.replace:
                text = text.replace(old, new)
            cast.write(json.dumps([round(when, 3), kind, text], ensure_ascii=False) + "\n")


if __name__ == "__main__":
    sys.exit(main())
