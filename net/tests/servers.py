#!/usr/bin/env python3
"""Starts and stops the real servers the network tests talk to, on 127.0.0.1 only.

    servers.py start NAME DIR    picks a free port, starts NAME, waits until it answers and
                                 writes DIR/NAME.port and DIR/NAME.pid
    servers.py stop NAME DIR     stops the process recorded in DIR/NAME.pid

The SOCKS servers with user/password checking accept the user "zvtest" with the password
"zv-secret". Dante checks the system's password files, so it runs in a mount namespace of its
own where copies with that user are mounted over them; the real files are not touched.
"""
import os
import signal
import socket
import subprocess
import sys
import time

USER, PASSWORD = "zvtest", "zv-secret"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def dante(work, port, auth):
    conf = os.path.join(work, "danted.conf")
    write(conf, f"""logoutput: {work}/danted.log
internal: 127.0.0.1 port = {port}
external: 127.0.0.1
socksmethod: {"username" if auth else "none"}
clientmethod: none
user.privileged: root
user.unprivileged: nobody
client pass {{ from: 127.0.0.1/32 to: 0.0.0.0/0 }}
socks pass {{ from: 127.0.0.1/32 to: 127.0.0.0/8 command: connect }}
""")
    if not auth:
        return ["danted", "-f", conf]
    passwd, shadow = os.path.join(work, "passwd"), os.path.join(work, "shadow")
    with open("/etc/passwd") as f:
        write(passwd, f.read() + f"{USER}:x:4242:4242::/nonexistent:/usr/sbin/nologin\n")
    hashed = subprocess.run(["openssl", "passwd", "-6", PASSWORD], check=True,
                            capture_output=True, text=True).stdout.strip()
    with open("/etc/shadow") as f:
        write(shadow, f.read() + f"{USER}:{hashed}:19000:0:99999:7:::\n")
    os.chmod(shadow, 0o600)
    script = (f"mount --bind {passwd} /etc/passwd && mount --bind {shadow} /etc/shadow "
              f"&& exec danted -f {conf}")
    return ["unshare", "-m", "--propagation", "private", "sh", "-c", script]


def microsocks(work, port, auth):
    cmd = ["microsocks", "-i", "127.0.0.1", "-p", str(port)]
    return cmd + ["-u", USER, "-P", PASSWORD] if auth else cmd


def nginx(work, port):
    """Serves www/ with a redirect written absolute (nginx adds host and port), one written
    relative, a page without a length (server-side includes drop it) and 404 for the rest."""
    www = os.path.join(work, "www")
    os.makedirs(www, exist_ok=True)
    os.makedirs(os.path.join(work, "tmp"), exist_ok=True)
    write(os.path.join(www, "hello.txt"), "Hello from nginx\n")
    write(os.path.join(www, "nolength.shtml"), "<p>a page without a length</p>\n")
    with open(os.path.join(www, "binary.bin"), "wb") as f:
        f.write(bytes(range(256)) * 4096)
    conf = os.path.join(work, "nginx.conf")
    tmp = os.path.join(work, "tmp")
    write(conf, f"""daemon off;
user root;
worker_processes 1;
pid {work}/nginx.pid;
error_log {work}/error.log;
events {{ worker_connections 64; }}
http {{
    access_log off;
    client_body_temp_path {tmp}; proxy_temp_path {tmp}; fastcgi_temp_path {tmp};
    uwsgi_temp_path {tmp}; scgi_temp_path {tmp};
    types {{ text/html html shtml; text/plain txt; application/octet-stream bin exe; }}
    default_type application/octet-stream;
    sendfile on;
    server {{
        listen 127.0.0.1:{port};
        root {www};
        location = /old-absolute {{ return 302 /hello.txt; }}
        location = /old-relative {{ absolute_redirect off; return 302 /hello.txt; }}
        location = /nolength.shtml {{ ssi on; }}
    }}
}}
""")
    return ["nginx", "-c", conf, "-p", work]


def tinyproxy(work, port, auth):
    conf = os.path.join(work, "tinyproxy.conf")
    write(conf, f"""Port {port}
Listen 127.0.0.1
Timeout 60
MaxClients 20
Allow 127.0.0.1
User nobody
Group nogroup
LogLevel Info
DisableViaHeader Yes
{f"BasicAuth {USER} {PASSWORD}" if auth else ""}
""")
    return ["tinyproxy", "-d", "-c", conf]


SERVERS = {
    "nginx": nginx,
    "tinyproxy": lambda w, p: tinyproxy(w, p, False),
    "tinyproxy-auth": lambda w, p: tinyproxy(w, p, True),
    "danted": lambda w, p: dante(w, p, False),
    "danted-auth": lambda w, p: dante(w, p, True),
    "microsocks": lambda w, p: microsocks(w, p, False),
    "microsocks-auth": lambda w, p: microsocks(w, p, True),
}


def answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


def start(name, out):
    work = os.path.join(out, name)
    os.makedirs(work, exist_ok=True)
    stop(name, out)
    for _ in range(5):
        port = free_port()
        cmd = SERVERS[name](work, port)
        log = open(os.path.join(work, "output.log"), "w")
        proc = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                start_new_session=True)
        deadline = time.time() + 10
        while time.time() < deadline and proc.poll() is None and not answers(port):
            time.sleep(0.05)
        if proc.poll() is None and answers(port):
            write(os.path.join(out, name + ".pid"), str(proc.pid))
            write(os.path.join(out, name + ".port"), str(port))
            print(f"{name}: pid {proc.pid} on 127.0.0.1:{port}")
            return 0
        if proc.poll() is None:
            proc.kill()
        proc.wait()
    print(f"{name}: did not start; see {work}/output.log", file=sys.stderr)
    return 1


def stop(name, out):
    pid_file = os.path.join(out, name + ".pid")
    if not os.path.exists(pid_file):
        return 0
    with open(pid_file) as f:
        pid = int(f.read().strip())
    os.remove(pid_file)
    port_file = os.path.join(out, name + ".port")
    if os.path.exists(port_file):
        os.remove(port_file)
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return 0
    for _ in range(100):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return 0
        time.sleep(0.05)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    return 0


if __name__ == "__main__":
    action, name, out = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(out, exist_ok=True)
    sys.exit(start(name, out) if action == "start" else stop(name, out))
