"""What every host peer of the tests shares: the announcement its test waits for, and result files written whole."""
import os


def write_whole(folder, name, text):
    """Writes the file under a temporary name first, so the test never reads half of it."""
    temporary = os.path.join(folder, name + ".tmp")
    with open(temporary, "w") as out:
        out.write(text)
    os.replace(temporary, os.path.join(folder, name))


def announce(folder, port):
    """Tells the test the peer is ready: its port (0 when it does not listen) and its pid."""
    write_whole(folder, "peer.ready", "%d %d\n" % (port, os.getpid()))
