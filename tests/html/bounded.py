"""Runs of norl bounded as every run the test suite starts is: no file it writes grows past
NORL_TEST_RUN_FILE_MAX bytes, and it is ended after NORL_TEST_RUN_SECONDS seconds (the build
sets both; 64 MiB and 60 s otherwise). A runaway then fails its test at once and fills
neither the disk nor this process's memory: its output goes to files, which the limit holds.
"""
import os
import resource
import signal
import subprocess
import tempfile

FILE_MAX = int(os.environ.get("NORL_TEST_RUN_FILE_MAX", 64 << 20))
SECONDS = int(os.environ.get("NORL_TEST_RUN_SECONDS", 60))


class Runaway(Exception):
    """A run that the bounds ended."""


def _limit_file_size():
    soft, _ = resource.getrlimit(resource.RLIMIT_FSIZE)
    if soft == resource.RLIM_INFINITY or soft > FILE_MAX:
        resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_MAX, FILE_MAX))


# The date every run of the suite gives its pages, as the test binary's runs do: 2026-12-24
# 10:00 in UTC.
SOURCE_DATE_EPOCH = "1798106400"


def run(args, cwd):
    """Runs args (norl and its arguments) in cwd under LC_ALL=C, with the suite's date for
    its pages, standard input empty, and returns its exit code, standard output and standard
    error, as bytes."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            # subprocess gives the child SIGXFSZ at its default, which Python ignores.
            env = dict(os.environ, LC_ALL="C", SOURCE_DATE_EPOCH=SOURCE_DATE_EPOCH, TZ="UTC0")
            r = subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                               env=env, timeout=SECONDS, preexec_fn=_limit_file_size)
        except subprocess.TimeoutExpired:
            raise Runaway("norl went on for %d s, the most the suite allows a run, and was ended"
                          % SECONDS) from None
        if r.returncode == -signal.SIGXFSZ:
            raise Runaway("norl wrote a file of %d MiB, the most the suite allows a run, and "
                          "was ended" % (FILE_MAX >> 20))
        out.seek(0)
        err.seek(0)
        return r.returncode, out.read(), err.read()
