"""Exports written as lcscan writes its files: under a temporary name in the same folder, then
renamed into place, so that nothing half-written is ever left under the name; never through a
link; an existing file is replaced only when asked, and kept as NAME~."""

import os


def write_file(name, data, replace=False):
    """Writes ``data`` (bytes) to ``name``; returns the path written. Raises ValueError with the
    reason when the name cannot be written."""
    path = os.path.abspath(name)
    folder = os.path.dirname(path)
    if not os.path.isdir(folder):
        raise ValueError("%s: no folder %s" % (name, folder))
    exists = os.path.lexists(path)
    if exists:
        if os.path.islink(path):
            raise ValueError("%s is a link: not written through" % name)
        if not os.path.isfile(path):
            raise ValueError("%s exists and is not a file" % name)
        if not replace:
            raise ValueError("%s exists (tick \"replace\" to replace it, keeping it as %s~)" % (name, name))
    temporary = os.path.join(folder, ".%s.%d.tmp" % (os.path.basename(path), os.getpid()))
    try:
        descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o666)
    except OSError as error:
        raise ValueError("cannot write %s: %s" % (name, error.strerror)) from error
    try:
        with os.fdopen(descriptor, "wb") as out:
            out.write(data)
            out.flush()
            os.fsync(out.fileno())
        if exists:
            os.replace(path, path + "~")
        os.replace(temporary, path)
    except OSError as error:
        if os.path.lexists(temporary):
            os.unlink(temporary)
        raise ValueError("cannot write %s: %s" % (name, error.strerror)) from error
    return path
