# Runs a command while another socket holds a loopback port, taking and closing each connection to it, and
# exits with the command's status.
import socket
import subprocess
import sys
import threading
import time

port = int(sys.argv[1])
holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
for attempt in range(100):
    try:
        holder.bind(("127.0.0.1", port))
        break
    except OSError:
        time.sleep(0.05)
else:
    sys.exit("hold_port: cannot bind port %d" % port)
holder.listen(8)
holder.settimeout(0.05)
done = threading.Event()


def refuse():
    while not done.is_set():
        try:
            holder.accept()[0].close()
        except OSError:
            pass


threading.Thread(target=refuse, daemon=True).start()
status = subprocess.call(sys.argv[2:])
done.set()
sys.exit(status)
