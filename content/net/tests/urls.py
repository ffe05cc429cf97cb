#!/usr/bin/env python3
"""Prints what Python's urllib.parse makes of the URLs in UrlTest.cpp's cross-checked
tables, where its rules agree with ours: host, port, path, params, query and fragment of
absolute http URLs, and the resolution of relative references."""
from urllib.parse import urlparse, urljoin

PARSED = [
    "http://Host:8080/a/b;p?q#f",
    "http://user:pw@h/p",
    "https://x/",
    "http://h/p?a=1;b=2#frag",
    "http://h/dir/file.txt",
]
JOINED = [
    ("../c", "http://h/a/b/"),
    ("?x", "http://h/p;k"),
    ("//other/p", "http://h/"),
    ("d/e", "http://h/a/b"),
    ("/abs", "http://h/a/b"),
    ("./g", "http://h/a/b/c"),
    ("../../g", "http://h/a/b/c"),
    ("#s", "http://h/a?q"),
]
for u in PARSED:
    p = urlparse(u)
    print(u, "|", p.hostname, p.port, p.path, p.params, p.query, p.fragment, p.username, p.password)
for rel, base in JOINED:
    print(rel, base, "->", urljoin(base, rel))
