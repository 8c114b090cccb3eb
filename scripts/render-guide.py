#!/usr/bin/python3
"""Renders the user's guide for the setup program: render-guide.py GUIDE.md
FOLDER writes FOLDER/guide.html (one page with its own style) and copies
the screenshots it shows beside it."""
import html
import os
import re
import shutil
import sys

import markdown

STYLE = """
body { font-family: "Segoe UI", Tahoma, sans-serif; max-width: 52em; margin: 2em auto; padding: 0 1em;
       line-height: 1.5; color: #1c1c1c; }
h1, h2, h3 { color: #1c3456; }
h2 { border-bottom: 1px solid #d0d4da; padding-bottom: .2em; margin-top: 2em; }
code, kbd { background: #f1f3f5; padding: 0 .25em; border-radius: 3px; }
pre { background: #f1f3f5; padding: .6em; overflow-x: auto; }
img { max-width: 100%; border: 1px solid #c8ccd2; }
table { border-collapse: collapse; }
th, td { border: 1px solid #d0d4da; padding: .3em .6em; text-align: left; vertical-align: top; }
"""


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: render-guide.py GUIDE.md FOLDER")
    source, folder = sys.argv[1], sys.argv[2]
    text = open(source, encoding="utf-8").read()
    title = next((line[2:].strip() for line in text.splitlines() if line.startswith("# ")), "Guide")
    body = markdown.markdown(text, extensions=["tables", "toc", "sane_lists"])
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for image in sorted(set(re.findall(r'<img[^>]*src="([^"]+)"', body))):
        if "://" in image:
            raise SystemExit(f"{source}: the guide shows only its own pictures, not {image}")
        target = os.path.join(folder, image)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(os.path.dirname(source), image), target)
    with open(os.path.join(folder, "guide.html"), "w", encoding="utf-8") as out:
        out.write(f"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                  f"<title>{html.escape(title)}</title>\n<style>{STYLE}</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n")


if __name__ == "__main__":
    main()
