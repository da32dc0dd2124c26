"""A scripted HTTPS stand-in for the mailing-list service, for tests and benchmarks only.

Usage: test_peer.py DIR SCRIPT.json

Makes a throwaway CA and two server certificates in DIR (one for 127.0.0.1, one for another
host), serves both on loopback ports, prints one JSON line {"port", "wrong_host_port", "ca"} and
then answers each POST by the script entry for the request's e-mail address. Entries are keyed by
the exact address, or by a prefix ending in "*"; an address without an entry gets 201.

An entry may hold: status, headers ([name, value] pairs, each name written as given, so that a
test can send them in lower case as HTTP/2 servers do), body_hex, delay_ms, echo ("request" to
answer with the request body, "api-key" to answer with that header), drop_after (send that many
body bytes, then cut the connection), drop_before_head (cut the connection without answering).
Every request is appended to DIR/requests.jsonl before it is answered, with the time it arrived
(received_at, seconds since the epoch).
"""

import asyncio
import ctypes
import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import time

WORKERS = 4


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder):
    ca_key, ca_pem = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", ca_key, "-out", ca_pem, "-days", "2", "-subj", "/CN=Newsletter test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    servers = {}
    for name, san in (("server", "IP:127.0.0.1,DNS:localhost"), ("other", "DNS:other.invalid")):
        key, csr, pem = (os.path.join(folder, name + suffix) for suffix in (".key", ".csr", ".pem"))
        ext = os.path.join(folder, name + ".ext")
        with open(ext, "w") as f:
            f.write("subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n" % san)
        openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", key, "-out", csr, "-subj", "/CN=" + san.split(",")[0].split(":")[1])
        openssl("x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-set_serial",
                str(int.from_bytes(os.urandom(8), "big")), "-days", "2", "-extfile", ext, "-out", pem)
        servers[name] = (pem, key)
    return ca_pem, servers


def tls_context(pem, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pem, key)
    context.set_alpn_protocols(["http/1.1"])
    return context


class Peer:
    def __init__(self, folder, script, certificates):
        self.log_path = os.path.join(folder, "requests.jsonl")
        self.script = script
        self.certificates = certificates

    def record(self, line):
        # One write per record: the worker processes append to the same file.
        fd = os.open(self.log_path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
        try:
            os.write(fd, line.encode() + b"\n")
        finally:
            os.close(fd)

    def entry_for(self, email):
        if email in self.script:
            return self.script[email]
        for key, entry in self.script.items():
            if key.endswith("*") and email.startswith(key[:-1]):
                return entry
        return {"status": 201}

    async def serve(self, reader, writer):
        try:
            await self.answer(reader, writer)
        except (ConnectionError, ssl.SSLError, asyncio.IncompleteReadError):
            pass
        finally:
            if not writer.transport.is_closing():
                writer.transport.abort()

    async def answer(self, reader, writer):
        head = await reader.readuntil(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        method, target, _ = lines[0].split(" ", 2)
        headers = [line.split(":", 1) for line in lines[1:] if line]
        headers = [[name.strip(), value.strip()] for name, value in headers]
        length = next((int(v) for n, v in headers if n.lower() == "content-length"), 0)
        body = await reader.readexactly(length)
        self.record(json.dumps({"method": method, "target": target, "headers": headers,
                                "body_hex": body.hex(), "received_at": time.time()}))
        try:
            email = json.loads(body.decode("utf-8")).get("email", "")
        except ValueError:
            email = ""
        entry = self.entry_for(email)

        await asyncio.sleep(entry.get("delay_ms", 0) / 1000)
        if entry.get("drop_before_head"):
            writer.transport.abort()
            return
        payload = bytes.fromhex(entry.get("body_hex", ""))
        if entry.get("echo") == "request":
            payload = body
        elif entry.get("echo") == "api-key":
            payload = next((v for n, v in headers if n.lower() == "api-key"), "").encode()
        status = entry.get("status", 201)
        out = [("HTTP/1.1 %d Scripted\r\n" % status).encode()]
        for name, value in entry.get("headers", []):
            out.append(name.encode() + b": " + value.encode("utf-8") + b"\r\n")
        out.append(b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(payload))
        cut = entry.get("drop_after")
        writer.write(b"".join(out) + (payload if cut is None else payload[:cut]))
        await writer.drain()
        if cut is not None:
            writer.transport.abort()
            return
        writer.close()
        await writer.wait_closed()


async def serve(peer, good, wrong):
    loop = asyncio.get_running_loop()
    loop.set_exception_handler(lambda *_: None)  # aborted TLS connections are part of the script
    for sock, certificate in ((good, "server"), (wrong, "other")):
        await asyncio.start_server(peer.serve, sock=sock, ssl=tls_context(*peer.certificates[certificate]))
    await asyncio.Event().wait()


def listening_socket(backlog):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    sock.listen(backlog)
    sock.setblocking(False)
    return sock


def main(folder, script_path):
    ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG: go when the test goes
    with open(script_path) as f:
        script = json.load(f)
    ca, certificates = make_certificates(folder)
    peer = Peer(folder, script, certificates)
    good, wrong = listening_socket(1024), listening_socket(64)
    # TLS handshakes cost the peer more than the client: share the sockets among a few processes so
    # that the peer does not become what a concurrency measurement measures.
    workers = []
    for _ in range(WORKERS):
        pid = os.fork()
        if pid == 0:
            ctypes.CDLL(None).prctl(1, signal.SIGTERM)
            asyncio.run(serve(peer, good, wrong))
            os._exit(0)
        workers.append(pid)

    def stop(*_):
        for pid in workers:
            os.kill(pid, signal.SIGTERM)
        for pid in workers:
            os.waitpid(pid, 0)
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    print(json.dumps({"port": good.getsockname()[1], "wrong_host_port": wrong.getsockname()[1],
                      "ca": ca}), flush=True)
    while True:
        signal.pause()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
