#!/usr/bin/env python3
"""A local stand-in for a Wend-BBS board, for tests, benchmarks and trying the program out.

    python3 tools/sample-board/sample_board.py [--port 0] [--messages 100] [--verbose]

Prints its base address ("http://127.0.0.1:PORT/") as the first line of standard output; with
port 0 (the default) the system picks a free port. Then one line per request:
"GET <path>\\t<Cookie header>" (the header's bytes as they came).

Boards: every path ending in ".cgi" is a board; a script name starting with "hitokoto" is the
pair of one-line boards (l_or_r=0 left, l_or_r=1 right), any other an ordinary board.
Path segments before the script name switch behaviour, each "name-value":
    messages-N   messages in the board's log (default --messages)
    status-N     answer with that HTTP status
    error-1      answer with the board's error page
    stall-MS     wait MS milliseconds before answering
    slow-MS      send the body in 256-byte pieces, MS milliseconds apart
    cut-BYTES    announce the whole body, close the connection after BYTES bytes of it
    eol-lf / eol-cr   lone LF or lone CR line ends in log pages (default CR LF)
    from-P       status, error, stall, slow and cut apply only to pages logno >= P
    raw-HEX      every log record's body ends in these bytes as they stand (hex digits, for
                 bytes that CP932 conversions treat differently), then the text "|end"
Example: http://127.0.0.1:PORT/from-1/cut-500/wbbs.cgi cuts the second page.

Queries: ?dousa=log&logmidoku=0|1&logno=N (a log page, newest first, DownloadCount records per
page; with logmidoku=1 only messages above the unread position), ?dousa=showcookiepage,
?dousa=setcookie&value=V (sets the board cookie), anything else gives the error page.
The board's cookie is named after the board's address (scheme, host, port, path); its value is
comma-separated fields: 7 unread position (9 for the right one-line board), 8 DownloadCount.
Texts are CP932. Requests sent to it as to a proxy (absolute addresses) are answered alike.
"""

import argparse
import datetime
import email.utils
import http.server
import socket
import sys
import threading
import time
import urllib.parse

SEPARATOR = "\r\n===--+--+--+--+--+--+--+--+--+--+--+--+--===\r\n"
WEEKDAYS = "月火水木金土日"
BASE_DATE = datetime.datetime(2026, 12, 1, 9, 0, 0)

LABEL_ID = "記事番号　　："          # 7
LABEL_SUBJECT = "題名　　　："        # 6
LABEL_HOMEPAGE = "ホームページ　　　："  # 10
LABEL_MAIL = "メール　　　："         # 7
LABEL_NAME = "投稿者　　　："         # 7
LABEL_DATE = "投稿日　　　："         # 7
LABEL_REPLY = "返信元　　　　："       # 8

# Stands for the raw-HEX bytes until the page is encoded.
RAW_MARK = "{raw}"

_print_lock = threading.Lock()


def board_date(n):
    d = BASE_DATE + datetime.timedelta(minutes=7 * n)
    return "%04d/%02d/%02d（%s） %02d:%02d:%02d" % (
        d.year, d.month, d.day, WEEKDAYS[d.weekday()], d.hour, d.minute, d.second)


def ordinary_record(n):
    subject = "題名%d" % n
    if n % 5 == 0:
        subject += " It's a | bar"
    reply = str(n - 1) if n % 3 == 0 and n > 1 else ""
    body = "%d番目の投稿です。\r\n> 引用された行\r\n最後の行" % n
    return "\r\n".join([
        LABEL_ID + str(n),
        LABEL_SUBJECT + subject,
        LABEL_HOMEPAGE + "http://example.jp/~user%d/" % n,
        LABEL_MAIL + "user%d@example.jp" % n,
        LABEL_NAME + "投稿者%d" % n,
        LABEL_DATE + board_date(n),
        LABEL_REPLY + reply,
        "本文",
        body,
    ])


def oneline_record(n, side):
    body = "%sのひとこと%d" % (side, n)
    if n % 10 == 0:
        body = (body + "あ" * 60)[:51]
    return "\r\n".join([
        LABEL_ID + str(n),
        LABEL_HOMEPAGE,
        LABEL_MAIL,
        LABEL_NAME + "%s投稿者%d" % (side, n),
        LABEL_DATE + board_date(n),
        LABEL_REPLY,
        "ひとこと",
        body,
    ])


def error_page(message):
    return "\r\n".join([
        "<html><head><title>Error!!</title></head>",
        "<body bgcolor=\"#ffffff\">",
        "<center>",
        "<FONT SIZE=5>エラー</FONT><BR>" + message,
        "</center></body></html>",
        "",
    ])


def parse_cookies(header):
    """name -> value (bytes), split by hand: board cookie names hold ':' and '/'."""
    cookies = {}
    for part in header.split(b";"):
        name, eq, value = part.strip().partition(b"=")
        if eq:
            cookies[name] = value
    return cookies


def cookie_fields(value, one_line):
    fields = value.decode("cp932", "replace").split(",")
    default = (",,,,30,,,0,50,0" if one_line else ",,,,20,,,0,30").split(",")
    if not value:
        fields = default
    while len(fields) < len(default):
        fields.append(default[len(fields)])
    return fields


def number(text, default):
    try:
        return int(text)
    except ValueError:
        return default


class Board(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes; with Nagle on, each kept-alive page waits for
    # the client's delayed ACK (about 40 ms), which would swamp any timing against this board.
    disable_nagle_algorithm = True
    server_version = "WendBBS-sample/1.0"
    default_messages = 100
    verbose = False

    def log_message(self, fmt, *args):
        if self.verbose:
            sys.stderr.write("sample-board: " + fmt % args + "\n")

    def do_GET(self):
        cookie_header = self.headers.get("Cookie", "").encode("latin-1", "replace")
        with _print_lock:
            sys.stdout.buffer.write(b"GET " + self.path.encode("latin-1", "replace") + b"\t" +
                                    cookie_header + b"\n")
            sys.stdout.buffer.flush()
        try:
            self.answer(cookie_header)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def answer(self, cookie_header):
        url = urllib.parse.urlsplit(self.path)
        segments = [s for s in url.path.split("/") if s]
        if not segments or not segments[-1].endswith(".cgi"):
            self.send_bytes(404, b"<html><body>not found</body></html>", "text/html")
            return
        switches = {}
        for s in segments[:-1]:
            name, _, value = s.partition("-")
            switches[name] = value
        one_line = segments[-1].startswith("hitokoto")
        board_url = "http://%s%s" % (self.headers.get("Host", ""), url.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        page = number(query.get("logno", "0"), 0)
        applies = page >= number(switches.get("from", "0"), 0)
        cookie = parse_cookies(cookie_header).get(board_url.encode("latin-1", "replace"), b"")

        if applies and "stall" in switches:
            time.sleep(number(switches["stall"], 0) / 1000.0)
        if applies and "status" in switches:
            code = number(switches["status"], 500)
            self.send_bytes(code, ("<html><body>%d</body></html>" % code).encode(), "text/html", switches)
            return
        if applies and "error" in switches:
            self.send_page(error_page("ただいまメンテナンス中です。"), switches)
            return

        action = query.get("dousa", "")
        if action == "log" and query.get("logmidoku") in ("0", "1"):
            text = self.log_page(query, one_line, cookie, page, switches)
            raw = None
            if "raw" in switches:
                try:
                    raw = bytes.fromhex(switches["raw"])
                except ValueError:
                    raw = b""
            self.send_page(text, switches if applies else {}, raw=raw)
        elif action == "showcookiepage":
            self.send_page("<html><head><title>クッキー</title></head><body>%s</body></html>\r\n" %
                           cookie.decode("cp932", "replace"), {})
        elif action == "setcookie":
            expires = email.utils.formatdate(time.time() + 120 * 86400, usegmt=True)
            value = query.get("value", "").encode("cp932", "replace")
            path = url.path[:url.path.rfind("/") + 1]
            self.send_page("<html><body>ok</body></html>\r\n", {}, [
                board_url.encode("latin-1") + b"=" + value + b"; expires=" + expires.encode() +
                b"; path=" + path.encode()])
        else:
            self.send_page(error_page("不正な要求です。"), {})

    def log_page(self, query, one_line, cookie, page, switches):
        right = one_line and query.get("l_or_r") == "1"
        fields = cookie_fields(cookie, one_line)
        unread = number(fields[9 if right else 7], 0)
        per_page = number(fields[8], 50 if one_line else 30)
        if per_page < 1:
            per_page = 1
        count = number(switches.get("messages", ""), self.default_messages)
        ids = list(range(count, 0, -1))
        if query.get("logmidoku") == "1":
            ids = [n for n in ids if n > unread]
        side = "右" if right else "左"
        records = ids[page * per_page:(page + 1) * per_page]
        tail = RAW_MARK + "|end" if "raw" in switches else ""
        text = "".join((oneline_record(n, side) if one_line else ordinary_record(n)) + tail + SEPARATOR
                       for n in records)
        text += "<!-- %d件 -->\r\n" % len(records)
        eol = switches.get("eol")
        if eol == "lf":
            text = text.replace("\r\n", "\n")
        elif eol == "cr":
            text = text.replace("\r\n", "\r")
        return text

    def send_page(self, text, switches, set_cookies=(), raw=None):
        body = text.encode("cp932")
        if raw is not None:
            body = body.replace(RAW_MARK.encode("ascii"), raw)
        self.send_bytes(200, body, "text/html; charset=Shift_JIS", switches, set_cookies)

    def send_bytes(self, code, body, content_type, switches=None, set_cookies=()):
        switches = switches or {}
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for c in set_cookies:
            # send_header encodes latin-1; the value is CP932 bytes, so pass them through.
            self.send_header("Set-Cookie", c.decode("latin-1"))
        if "cut" in switches:
            self.send_header("Connection", "close")
        self.end_headers()
        if "cut" in switches:
            self.wfile.write(body[:number(switches["cut"], 0)])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if "slow" in switches:
            delay = number(switches["slow"], 0) / 1000.0
            for i in range(0, len(body), 256):
                self.wfile.write(body[i:i + 256])
                self.wfile.flush()
                time.sleep(delay)
            return
        self.wfile.write(body)


def main():
    parser = argparse.ArgumentParser(description="A local sample board for Quillet.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--messages", type=int, default=100, help="messages in each log")
    parser.add_argument("--verbose", action="store_true", help="log requests to stderr")
    args = parser.parse_args()
    Board.default_messages = args.messages
    Board.verbose = args.verbose
    server = http.server.ThreadingHTTPServer((args.host, args.port), Board)
    server.daemon_threads = True
    host, port = server.server_address[:2]
    sys.stdout.write("http://%s:%d/\n" % (host, port))
    sys.stdout.flush()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
