#!/usr/bin/env python3
"""Start-up time of the program to its first full frame, in a pseudo-terminal.

Runs build/lumbrave N times in a fresh folder (so the first run also creates
the colour file) and reports the time from exec to the moment the message
row's text "MENSAGEM:" has arrived, then sends Esc and S to leave.
"""
import os, pty, select, sys, tempfile, time, struct, fcntl, termios

def one_run(binary, folder):
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execv(binary, [binary])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    start = time.perf_counter()
    buf = b""
    elapsed = None
    while time.perf_counter() - start < 10:
        r, _, _ = select.select([fd], [], [], 0.5)
        if not r:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        buf += chunk
        if b"MENSAGEM:" in buf and elapsed is None:
            elapsed = time.perf_counter() - start
            break
    os.write(fd, b"\x1b")
    time.sleep(0.1)
    os.write(fd, b"S")
    deadline = time.time() + 5
    while time.time() < deadline:
        try:
            r, _, _ = select.select([fd], [], [], 0.2)
            if r:
                os.read(fd, 65536)
        except OSError:
            break
        done, _ = os.waitpid(pid, os.WNOHANG)
        if done:
            break
    else:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    os.close(fd)
    return elapsed, len(buf)

def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/lumbrave")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    folder = tempfile.mkdtemp(prefix="lumbrave-startup-")
    times = []
    for i in range(runs):
        t, n = one_run(binary, folder)
        if t is None:
            print("run %d: no first frame" % i)
            continue
        times.append(t)
    times.sort()
    if times:
        print("runs %d  min %.2f ms  median %.2f ms  max %.2f ms" % (
            len(times), times[0] * 1e3, times[len(times) // 2] * 1e3, times[-1] * 1e3))

if __name__ == "__main__":
    main()
