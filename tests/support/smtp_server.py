#!/usr/bin/python3
"""A loopback SMTP server for the tests: prints its port, then records every
login attempt and every message it receives as JSON lines in the record file.

modes: plain (no TLS, AUTH offered in clear), starttls, implicit (TLS from the
first byte). Login succeeds only for --user/--password.
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import logging
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["plain", "starttls", "implicit"], default="plain")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--record", required=True)
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    args = parser.parse_args()
    # Refused handshakes and logins are expected here; keep the test output clean.
    logging.disable(logging.CRITICAL)
    import warnings
    warnings.simplefilter("ignore")

    def record(entry):
        with open(args.record, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def over_tls(server):
        return server._tls_protocol is not None or \
            server.transport.get_extra_info("ssl_object") is not None

    def authenticator(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode("utf-8", "replace")
        password = auth_data.password.decode("utf-8", "replace")
        ok = login == args.user and password == args.password
        record({"event": "auth", "login": login, "password": password,
                "tls": over_tls(server), "ok": ok})
        return AuthResult(success=ok, handled=False)

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            raw = envelope.original_content or envelope.content
            msg = email.message_from_bytes(raw, policy=email.policy.default)
            sender = msg["From"].addresses[0]
            recipient = msg["To"].addresses[0]
            record({
                "event": "mail",
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "tls": over_tls(server),
                "authenticated": bool(session.authenticated),
                "from_name": sender.display_name,
                "from_addr": sender.addr_spec,
                "to_name": recipient.display_name,
                "to_addr": recipient.addr_spec,
                "subject": str(msg["Subject"]),
                "headers": list(msg.keys()),
                "body_b64": base64.b64encode(msg.get_payload(decode=True)).decode("ascii"),
                "raw_b64": base64.b64encode(raw).decode("ascii"),
            })
            return "250 OK"

    context = None
    if args.mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    def factory():
        return SMTP(Handler(), hostname="mirtavel-test",
                    tls_context=context if args.mode == "starttls" else None,
                    auth_require_tls=(args.mode == "starttls"),
                    authenticator=authenticator)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        factory, host="127.0.0.1", port=0,
        ssl=context if args.mode == "implicit" else None))
    print(server.sockets[0].getsockname()[1], flush=True)
    # Ends with the test: stdin closes when the test's process handle goes.
    loop.add_reader(sys.stdin.fileno(), loop.stop)
    loop.run_forever()


if __name__ == "__main__":
    main()
