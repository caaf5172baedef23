"""The real program finds a trunk's registrar through DNS: dnsmasq serves
NAPTR, SRV and address records for ex.test, the setting dns_server points
the program's resolver at it, and the REGISTER of a trunk whose carrier is
just "ex.test" reaches the sipp registrar behind the second SRV record (the
first names a server without an address). With TLS offered first, the
trunk's connection goes to the best TLS server (openssl s_server sees the
ClientHello), or to the next one when the best has no address.

The setting names addresses only (port 53), so dnsmasq listens on port 53 of
an address of its own in 127.0.0.0/8; without the right to bind there the
case is skipped."""

import os
import random
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import Run, Server, expect_sipp, free_port, main, need, sipp, skip, wait_bound  # noqa: E402
from test_calls import keys  # noqa: E402

DNSMASQ = "/usr/sbin/dnsmasq"
REGISTRAR = "127.0.0.3"
ACCOUNT = "4930555000"
PASSWORD = "Carrier-Secret"


def dns_answers(address, wait):
    """Whether a DNS server answers on address:53 within wait seconds."""
    query = b"\x00\x01\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x05probe\x04test\x00\x00\x01\x00\x01"
    end = time.time() + wait
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(0.2)
        while time.time() < end:
            s.sendto(query, (address, 53))
            try:
                if s.recv(512):
                    return True
            except OSError:
                pass
    return False


def port_53_free(address):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        try:
            s.bind((address, 53))
            return True
        except OSError:
            return False


def start_dnsmasq(t, records):
    """dnsmasq on port 53 of a free loopback address; its address."""
    if not os.access(DNSMASQ, os.X_OK):
        skip("dnsmasq is not installed")
    for _ in range(10):
        address = "127.0.%d.%d" % (random.randint(1, 254), random.randint(2, 254))
        if not port_53_free(address):
            continue
        run = Run(t, "dnsmasq", [DNSMASQ, "--no-daemon", "--port=53", "--listen-address=" + address,
                                 "--bind-interfaces", "--no-resolv", "--no-hosts", "--conf-file=/dev/null",
                                 "--pid-file=", "--local=/test/"] + records)
        if dns_answers(address, 3):
            return address
        run.stop()
    skip("no loopback address with port 53 to bind")


def dns_server(t, records):
    """A server, not started, with the trunk "carrier" to "ex.test" and its
    resolver pointed at a dnsmasq serving records."""
    dns = start_dnsmasq(t, records)
    server = Server(t, start=False, setup=[
        ["trunk", "e2e.test", "carrier", "--carrier", "ex.test", "--user", ACCOUNT, "--password", PASSWORD,
         "--register"]])
    settings = os.path.join(server.dir, "pbx.xml")
    with open(settings, encoding="utf-8") as f:
        text = f.read()
    if "<dns_server/>" in text:
        text = text.replace("<dns_server/>", "<dns_server>%s</dns_server>" % dns)
    else:
        text = text.replace("</pbx-config>", "<dns_server>%s</dns_server></pbx-config>" % dns)
    with open(settings, "w", encoding="utf-8") as f:
        f.write(text)
    return server


def tls_peer(t, name, address, port):
    """openssl s_server on address:port printing the handshake messages."""
    key, cert = t.path("key.pem"), t.path("cert.pem")
    if not os.path.exists(cert):
        Run(t, "cert", ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                        "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=ex.test"]).wait(30)
    run = Run(t, name, ["openssl", "s_server", "-accept", "%s:%d" % (address, port), "-key", key, "-cert", cert,
                        "-msg", "-www"])
    run.wait_for("ACCEPT", 10)
    return run


def tls_records(best, following, best_has_address):
    """TLS first (order 10) with the servers best and following, UDP behind."""
    records = [
        "--naptr-record=ex.test,10,10,S,SIPS+D2T,,_sips._tcp.ex.test",
        "--naptr-record=ex.test,20,10,S,SIP+D2U,,_sip._udp.ex.test",
        "--srv-host=_sips._tcp.ex.test,best.ex.test,%d,10,0" % best[1],
        "--srv-host=_sips._tcp.ex.test,next.ex.test,%d,20,0" % following[1],
        "--srv-host=_sip._udp.ex.test,udp.ex.test,5060,10,0",
        "--host-record=next.ex.test," + following[0],
        "--host-record=udp.ex.test,127.0.0.6",
    ]
    if best_has_address:
        records.append("--host-record=best.ex.test," + best[0])
    return records


def tls_case(t, best_has_address):
    need("openssl")
    if os.geteuid() != 0:
        skip("binding port 53 needs root")
    best_end = ("127.0.0.4", free_port(udp=False, tcp=True, address="127.0.0.4"))
    next_end = ("127.0.0.5", free_port(udp=False, tcp=True, address="127.0.0.5"))
    server = dns_server(t, tls_records(best_end, next_end, best_has_address))
    best = tls_peer(t, "best", *best_end)
    following = tls_peer(t, "next", *next_end)
    server.start()
    expected, other = (best, following) if best_has_address else (following, best)
    expected.wait_for("ClientHello", 30)
    assert "ClientHello" not in other.text(), "the other TLS server was tried first"


def case_trunk_over_tls_to_the_best_target(t):
    tls_case(t, True)


def case_trunk_over_tls_fails_over_to_the_next(t):
    tls_case(t, False)


def case_trunk_registrar_by_naptr_and_srv(t):
    need("sipp")
    if os.geteuid() != 0:
        skip("binding port 53 needs root")
    port = free_port(address=REGISTRAR)
    server = dns_server(t, [
        "--naptr-record=ex.test,10,10,S,SIP+D2U,,_sip._udp.ex.test",
        "--srv-host=_sip._udp.ex.test,gone.ex.test,5060,10,0",
        "--srv-host=_sip._udp.ex.test,reg.ex.test,%d,20,0" % port,
        "--host-record=reg.ex.test," + REGISTRAR,
    ])
    registrar = sipp(t, "registrar", "trunk_registrar.xml",
                     args=keys(account=ACCOUNT, password=PASSWORD, expires=3600), port=port, address=REGISTRAR)
    wait_bound(port, address=REGISTRAR)
    server.start()
    expect_sipp(registrar, what="the trunk's REGISTER at the second SRV target")


if __name__ == "__main__":
    main({"trunk_registrar_by_naptr_and_srv": case_trunk_registrar_by_naptr_and_srv,
          "trunk_over_tls_to_the_best_target": case_trunk_over_tls_to_the_best_target,
          "trunk_over_tls_fails_over_to_the_next": case_trunk_over_tls_fails_over_to_the_next})
