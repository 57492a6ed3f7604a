#!/usr/bin/env python3
"""Local HTTPS release server for tests and demos of the updater.

Serves the files below --root as https://127.0.0.1:<port><base-path>/raw/branch/master/<path>, bound to 127.0.0.1 on a
free port (or on --port; a port that another program holds ends it with "port <n> is taken: another program listens on
it"), and prints that port as the first line of its standard output. Certificates are
made with the `openssl` command into --certs on first use:

  ca.pem            the authority to trust (pass it to the client as its CA file)
  trusted-*.pem     server certificate for 127.0.0.1, issued by ca.pem
  wrong-host-*.pem  server certificate for another host name, issued by ca.pem
  untrusted-*.pem   server certificate for 127.0.0.1, issued by an authority nobody trusts

Servers started with the same --certs share ca.pem, so a client that trusts one of them fails
on a second wrong-host server for its host name alone.

--rules names a JSON file, read anew for every request, that maps a request path (as sent,
base path included) to a fault:
  {"/raw/branch/master/x": {"status": 404}}       answer with that status and an error page
  {"/raw/branch/master/x": {"drop_after": 5000}}  send the headers and the file up to its byte
                                                  5000, then drop (a range request that starts
                                                  there gets no byte)
  {"/raw/branch/master/x": {"stall_after": 0}}    the same, going silent instead of dropping
  {"/raw/branch/master/x": {"close": true}}       close the connection before any status line
  {"/raw/branch/master/x": {"redirect": "y"}}     answer 302 to /raw/branch/master/y
  {"/raw/branch/master/x": {"redirect": "https://127.0.0.1:4443/p"}}
                                                  answer 302 to that absolute URL, e.g. another
                                                  server with a bad certificate (a path
                                                  naming x itself loops)
  {"/raw/branch/master/x": {"redirect": "y", "switch_certificate": "untrusted"}}
                                                  answer 302 and close the connection; from
                                                  then on every new connection gets a
                                                  certificate of that kind (trusted,
                                                  untrusted, wrong-host)
  {"/raw/branch/master/x": {"endless": true}}     answer 200 without a length and send bytes
                                                  until the client hangs up (x need not exist)
  {"/raw/branch/master/x": {"endless": true, "content_length": 5000000}}
                                                  the same, declaring that length
  {"/raw/branch/master/x": {"drip": 2}}           send the headers of file x, then one byte of
                                                  it every 2 seconds
  {"/raw/branch/master/x": {"drop_each_after": 5000}}
                                                  send at most 5000 bytes of the file in every
                                                  answer for x, then drop
  {"/raw/branch/master/x": {"drop_after": 5000, "once": true}}
                                                  drop only the first answer for x; later
                                                  requests of x are served in full
  {"/raw/branch/master/x": {"drop_after": 5000, "close_notify": true}}
                                                  end the TLS session cleanly after those bytes
                                                  (by default the connection is cut without it)
  {"/raw/branch/master/x": {"no_length": true}}   send file x without Content-Length, ending
                                                  the body by closing the connection (add
                                                  "close_notify": true for a clean TLS end)
  {"/raw/branch/master/x": {"chunked": true}}     send file x in chunks (Transfer-Encoding:
                                                  chunked); with "drop_after" the last chunk
                                                  never comes
  {"/raw/branch/master/x": {"no_ranges": true}}   ignore Range headers for x
  {"/raw/branch/master/x": {"no_validator": true}} send neither ETag nor Last-Modified for x
  {"/raw/branch/master/x": {"weak_etag": true}}   send a weak ETag (W/"...") for x, which
                                                  If-Range may not name: the date is left
  {"/raw/branch/master/x": {"ignore_if_range": true}}
                                                  answer a range request of x with 206 even
                                                  when its If-Range names another version

Files are served with an ETag and a Last-Modified date and answer "Range: bytes=N-" with 206
and the rest of the file, unless an If-Range names another version of the file.

--requests FILE appends the path of every GET request (as sent, base path included) to FILE,
one line each, before it is answered: tests count the requests of a file, e.g. its resumes.

--rate MBIT throttles every body the server sends to MBIT megabits per second in all, shared by
all connections as one line to a school would be.

--certificates-only makes the certificates of all three kinds into --certs and exits; tests make
one authority this way and share it among all their servers.

--silent accepts connections and never says a word (not even the TLS handshake); the
certificates are made all the same. With --port it listens there, so a program whose
release address is built in can be shown a silent server.
"""

import argparse
import contextlib
import email.utils
import errno
import fcntl
import http.server
import json
import os
import shutil
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

BRANCH_ROOT = "/raw/branch/master/"
LOOPBACK = "127.0.0.1"
STALL_SECONDS = 300
CHUNK = 256 * 1024


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_authority(certs, name, common_name):
    if os.path.exists(os.path.join(certs, name + ".pem")):
        return
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
            "-nodes", "-keyout", name + ".key", "-out", name + ".pem", "-days", "2",
            "-subj", "/CN=" + common_name,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=certs)


@contextlib.contextmanager
def certificates_locked(certs):
    """Held while certificates are made in `certs`: servers of a parallel test run that
    need the same certificate at once make it once, and none pairs its certificate with the
    key that another one wrote meanwhile."""
    fd = os.open(certs, os.O_RDONLY)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        yield
    finally:
        os.close(fd)


def make_server_certificate(certs, kind, host=LOOPBACK):
    """Returns (certificate, key) of the requested kind, issuing it when missing; unless it is
    the wrong-host one, it also names `host`."""
    name = kind if host == LOOPBACK else kind + "-" + host
    cert = os.path.join(certs, name + "-cert.pem")
    key = os.path.join(certs, name + "-key.pem")
    if os.path.exists(cert):
        return cert, key
    with certificates_locked(certs):
        if os.path.exists(cert):
            return cert, key
        issuer = "rogue-ca" if kind == "untrusted" else "ca"
        make_authority(certs, "ca", "Quendix Test CA")
        if issuer == "rogue-ca":
            make_authority(certs, "rogue-ca", "Untrusted Test CA")
        alt_names = ("DNS:wrong-host.invalid" if kind == "wrong-host"
                     else "IP:127.0.0.1,DNS:localhost")
        if kind != "wrong-host" and host != LOOPBACK:
            alt_names += ",IP:" + host
        # The pieces are made where no other process writes; the key is in place before the
        # certificate, whose presence says that both are.
        work = tempfile.mkdtemp(prefix=name + "-", dir=certs)
        try:
            ext, csr = os.path.join(work, "ext"), os.path.join(work, "csr")
            new_cert, new_key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
            with open(ext, "w") as f:
                f.write("basicConstraints=CA:FALSE\n"
                        "keyUsage=critical,digitalSignature\n"
                        "extendedKeyUsage=serverAuth\n"
                        "subjectAltName=" + alt_names + "\n")
            openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                    "-nodes", "-keyout", new_key, "-out", csr, "-subj", "/CN=quendix-test-server",
                    cwd=certs)
            openssl("x509", "-req", "-in", csr, "-CA", issuer + ".pem", "-CAkey", issuer + ".key",
                    "-set_serial", str(int(time.time() * 1000)), "-days", "2", "-extfile", ext,
                    "-out", new_cert, cwd=certs)
            os.replace(new_key, key)
            os.replace(new_cert, cert)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return cert, key


def load_rules(path):
    if not path:
        return {}
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuendixTestRelease/1"
    # Headers and body go out in separate writes; with Nagle each small response would wait
    # for the client's delayed ACK (about 40 ms).
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        self.server.note_request(path)
        rule = load_rules(self.server.rules).get(path, {})
        if rule.get("close"):
            # TLS is up and the request read, but no byte of a response follows.
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if "status" in rule:
            return self.send_page(int(rule["status"]))
        if rule.get("endless"):
            return self.send_endless(rule.get("content_length"))
        if "redirect" in rule:
            target = rule["redirect"]
            if not target.startswith(("https://", "http://")):
                target = self.server.base_path + BRANCH_ROOT + target
            if "switch_certificate" in rule:
                # The client must connect anew to meet the new certificate.
                self.server.switch_certificate(rule["switch_certificate"])
                self.close_connection = True
            return self.send_page(302, target)
        target = self.resolve(path)
        if target is None:
            return self.send_page(404)
        info = os.stat(target)
        size = info.st_size
        etag = '"%x-%x"' % (info.st_size, info.st_mtime_ns)
        if rule.get("weak_etag"):
            etag = "W/" + etag
        last_modified = email.utils.formatdate(info.st_mtime, usegmt=True)
        start = 0 if rule.get("no_ranges") else self.range_start(
            etag, last_modified, size, bool(rule.get("ignore_if_range")))
        if start:
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        else:
            self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        chunked = bool(rule.get("chunked"))
        if rule.get("no_length"):
            self.close_connection = True
            self.send_header("Connection", "close")
        elif chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(size - start))
        if not rule.get("no_validator"):
            self.send_header("ETag", etag)
            self.send_header("Last-Modified", last_modified)
        self.end_headers()
        if "drip" in rule:
            return self.send_drip(target, float(rule["drip"]))
        limit = rule.get("drop_after", rule.get("stall_after"))
        if limit is not None and rule.get("once") and not self.server.first_time(path):
            limit = None
        count = size - start if limit is None else max(0, min(int(limit), size) - start)
        if "drop_each_after" in rule:
            limit = int(rule["drop_each_after"])
            count = min(limit, size - start)
        sent = self.send_body(target, start, count, chunked)
        if chunked and sent == size - start:
            self.wfile.write(b"0\r\n\r\n")
        if "stall_after" in rule:
            self.wfile.flush()
            time.sleep(STALL_SECONDS)
        if (limit is not None and sent < size - start) or rule.get("no_length"):
            self.end_connection(bool(rule.get("close_notify")))

    def range_start(self, etag, last_modified, size, ignore_if_range=False):
        """The first byte that a "Range: bytes=N-" asks for, or 0 for the whole file."""
        requested = self.headers.get("Range", "")
        if not requested.startswith("bytes=") or not requested.endswith("-"):
            return 0
        condition = None if ignore_if_range else self.headers.get("If-Range")
        if condition is not None and condition not in (etag, last_modified):
            return 0  # the file changed: the whole of the new one
        try:
            start = int(requested[len("bytes="):-1])
        except ValueError:
            return 0
        return start if 0 < start < size else 0

    def end_connection(self, close_notify):
        self.close_connection = True
        self.wfile.flush()
        if close_notify:
            try:
                self.connection.settimeout(2)
                self.connection.unwrap().close()
            except OSError:
                pass
        else:
            self.connection.shutdown(socket.SHUT_RDWR)

    def resolve(self, path):
        prefix = self.server.base_path + BRANCH_ROOT
        if not path.startswith(prefix):
            return None
        relative = urllib.parse.unquote(path[len(prefix):], errors="strict")
        root = os.path.realpath(self.server.root)
        target = os.path.realpath(os.path.join(root, relative))
        if os.path.commonpath([root, target]) != root or not os.path.isfile(target):
            return None
        return target

    def send_body(self, target, start, count, chunked=False):
        sent = 0
        piece = CHUNK if self.server.line is None else Line.PIECE
        with open(target, "rb") as f:
            f.seek(start)
            while sent < count:
                chunk = f.read(min(piece, count - sent))
                if self.server.line is not None:
                    self.server.line.take(len(chunk))
                if not chunk:
                    break
                if chunked:
                    self.wfile.write(b"%x\r\n" % len(chunk) + chunk + b"\r\n")
                else:
                    self.wfile.write(chunk)
                sent += len(chunk)
        return sent

    def send_endless(self, content_length):
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        if content_length is None:
            self.send_header("Connection", "close")
        else:
            self.send_header("Content-Length", str(int(content_length)))
        self.end_headers()
        # Text that would read as a version or command file for as long as it lasts.
        chunk = (b"version=1.5 " * (CHUNK // 12 + 1))[:CHUNK]
        try:
            while True:
                self.wfile.write(chunk)
        except OSError:
            pass  # the client gave up, as it should

    def send_drip(self, target, interval):
        with open(target, "rb") as f:
            content = f.read()
        try:
            for i in range(len(content)):
                self.wfile.write(content[i:i + 1])
                self.wfile.flush()
                time.sleep(interval)
        except OSError:
            self.close_connection = True

    def send_page(self, status, location=None):
        # A page that would look like a command file if anyone took it as one.
        body = ("%d page\npath::must-not-exist\nsql_command_main::CREATE TABLE never(x)\n"
                % status).encode()
        self.send_response(status)
        if location:
            self.send_header("Location", location)
        if self.close_connection:
            self.send_header("Connection", "close")
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Line:
    """A line of a fixed rate that every response shares: each piece waits for its turn."""
    PIECE = 8 * 1024

    def __init__(self, megabits_per_second):
        self.bytes_per_second = megabits_per_second * 1e6 / 8
        self.free_at = time.monotonic()
        self.lock = threading.Lock()

    def take(self, size):
        with self.lock:
            start = max(self.free_at, time.monotonic())
            self.free_at = start + size / self.bytes_per_second
            done = self.free_at
        delay = done - time.monotonic()
        if delay > 0:
            time.sleep(delay)


class ReleaseServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, context, root, base_path, rules, certs, port=0, host=LOOPBACK, rate=None,
                 requests=None):
        self.context, self.root, self.base_path, self.rules = context, root, base_path, rules
        self.certs, self.host, self.requests = certs, host, requests
        self.line = Line(rate) if rate else None
        self.seen, self.seen_lock = set(), threading.Lock()
        super().__init__((host, port), Handler)

    def note_request(self, path):
        if not self.requests:
            return
        with self.seen_lock:  # whole lines, whichever connection's thread writes
            with open(self.requests, "a", encoding="utf-8") as f:
                f.write(path + "\n")

    def first_time(self, path):
        """True for the first request of `path`, false for every later one."""
        with self.seen_lock:
            if path in self.seen:
                return False
            self.seen.add(path)
            return True

    def switch_certificate(self, kind):
        """Serves every later connection with a certificate of `kind`."""
        self.context = server_context(*make_server_certificate(self.certs, kind, self.host))

    def server_bind(self):
        # HTTPServer.server_bind would look up the host's full name, which can hang offline.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def get_request(self):
        sock, address = self.socket.accept()
        # The handshake runs in the handler thread, so one slow client blocks nobody.
        return self.context.wrap_socket(sock, server_side=True,
                                        do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        pass  # clients that refuse the certificate or hang up are part of the tests


def server_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def announce(port):
    sys.stdout.write("%d\n" % port)
    sys.stdout.flush()


def run_silent(port):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(64)
    announce(listener.getsockname()[1])
    threading.Event().wait()


def refuse_port(port, error):
    """Ends the server with one line when its port cannot be had; a taken port is said so, as
    a program whose release address is built in cannot simply move to another."""
    if error.errno == errno.EADDRINUSE:
        sys.exit("port %d is taken: another program listens on it" % port)
    sys.exit("cannot listen on port %d: %s" % (port, error.strerror or error))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", help="directory served below <base-path>" + BRANCH_ROOT)
    parser.add_argument("--base-path", default="", help="path of the release base URL, e.g. /quendix/releases")
    parser.add_argument("--certs", help="directory for the generated certificates")
    parser.add_argument("--certificate", choices=["trusted", "untrusted", "wrong-host"],
                        default="trusted")
    parser.add_argument("--rules", help="JSON file of per-path faults, read for every request")
    parser.add_argument("--requests", help="file to which the path of every GET request is appended")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--certificates-only", action="store_true")
    parser.add_argument("--host", default=LOOPBACK,
                        help="address to serve on, named by the certificate too (default: 127.0.0.1)")
    parser.add_argument("--rate", type=float,
                        help="megabits per second that all bodies share (default: unthrottled)")
    parser.add_argument("--port", type=int, default=0,
                        help="port to serve on (default: a free one); a demo build has its port built in")
    args = parser.parse_args()
    if not args.certs or not (args.root or args.silent or args.certificates_only):
        parser.error("--certs and, unless --silent or --certificates-only, --root are required")
    if shutil.which("openssl") is None:
        sys.exit("openssl command not found")
    certs = os.path.abspath(args.certs)
    os.makedirs(certs, exist_ok=True)
    if args.certificates_only:
        for kind in ("trusted", "untrusted", "wrong-host"):
            make_server_certificate(certs, kind)
        return None
    # Made in silent mode too: a client needs a readable CA file to get as far as waiting.
    cert, key = make_server_certificate(certs, args.certificate, args.host)
    if args.rate is not None and args.rate <= 0:
        parser.error("--rate must be a positive number of megabits per second")
    try:
        if args.silent:
            return run_silent(args.port)
        server = ReleaseServer(server_context(cert, key), args.root, args.base_path.rstrip("/"),
                               args.rules, certs, args.port, args.host, args.rate, args.requests)
    except OSError as error:
        if error.errno in (errno.EADDRINUSE, errno.EACCES, errno.EADDRNOTAVAIL):
            refuse_port(args.port, error)
        raise
    announce(server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
