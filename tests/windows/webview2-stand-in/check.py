#!/usr/bin/env python3
"""Reads what the stand-in WebView2 runtime recorded of one run of zaqpop.exe and checks one thing
about it (tests/windows/layer-webview.sh names which).

Usage: check.py CHECK RECORD [ARGUMENTS...]
Prints what it found wrong, and ends with 1, when the check does not hold.
       check.py table-files WEB_DIR
Lists the web build's files the program's table holds.
"""
import json
import os
import sys

LOCAL = "http://zaqpop.localhost"
INDEX = LOCAL + "/index.html"

# The types the program's table answers with, by file extension.
TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".map": "application/json",
    ".webmanifest": "application/manifest+json",
    ".txt": "text/plain; charset=utf-8",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".webp": "image/webp",
    ".ico": "image/x-icon",
    ".woff": "font/woff",
    ".woff2": "font/woff2",
    ".wasm": "application/wasm",
}


class Failed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failed(message)


def load(path):
    expect(os.path.exists(path), "no record: the stand-in runtime was never entered")
    lines = []
    with open(path, encoding="utf-8") as record:
        for text in record:
            if text.strip():
                lines.append(json.loads(text))
    return lines


def events(lines, name):
    return [line for line in lines if line.get("event") == name]


def headers_of(text):
    fields = {}
    for part in text.split("\r\n"):
        if part:
            name, _, value = part.partition(":")
            fields[name.strip().lower()] = value.strip()
    return fields


def compressed_copy(path):
    """The web build's .br and .gz beside a file are for web servers; the table holds the file."""
    stem, extension = os.path.splitext(path)
    return extension in (".br", ".gz") and os.path.isfile(stem)


def policy_for(publisher):
    with open(publisher, encoding="utf-8") as file:
        origins = json.load(file)
    return ("default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
            "font-src 'self'; connect-src 'self' ipc: http://ipc.localhost "
            + origins["siteOrigin"] + " " + origins["serviceOrigin"])


def responses(lines):
    return {line["uri"]: line for line in events(lines, "response")}


# ---- the checks ---------------------------------------------------------------------------------


def entered(lines, kind, attempts, library=None):
    """The runtime was entered `attempts` times, as a runtime of `kind`, from `library`."""
    calls = events(lines, "entered")
    expect(len(calls) == int(attempts), "entered %d times, not %s: %s" % (len(calls), attempts, calls))
    for call in calls:
        expect(call["kind"] == int(kind), "entered as kind %s, not %s" % (call["kind"], kind))
        expect(call["flag"] is True, "entered with the flag %s" % call["flag"])
        expect(call["user_data_folder"].lower().endswith("\\com.zaqora.zaqpop"),
               "user-data folder " + call["user_data_folder"])
        if library:
            expect(call["library"].lower() == library.lower(),
                   "entered from %s, not %s" % (call["library"], library))


def table(lines, web_dir, publisher):
    """Every file of the web build (but compressed copies) is answered with its type, the content
    policy and its bytes."""
    policy = policy_for(publisher)
    answered = responses(lines)
    record_dir = os.path.dirname(RECORD)
    count = 0
    for folder, _, names in os.walk(web_dir):
        for name in names:
            path = os.path.join(folder, name)
            if compressed_copy(path):
                continue
            relative = os.path.relpath(path, web_dir).replace(os.sep, "/")
            uri = LOCAL + "/" + relative
            line = answered.get(uri)
            expect(line is not None, uri + " was not requested")
            expect(line["filtered"] and line["answered"], uri + " was not answered from the table")
            expect(line["status"] == 200 and line["reason"] == "OK",
                   "%s answered %s %s" % (uri, line["status"], line["reason"]))
            fields = headers_of(line["headers"])
            extension = os.path.splitext(name)[1].lower()
            want = TYPES.get(extension, "application/octet-stream")
            expect(fields.get("content-type") == want,
                   "%s served as %s, not %s" % (uri, fields.get("content-type"), want))
            expect(fields.get("content-security-policy") == policy,
                   "%s served under the policy %r" % (uri, fields.get("content-security-policy")))
            with open(path, "rb") as file:
                wanted = file.read()
            with open(os.path.join(record_dir, line["body"]), "rb") as file:
                got = file.read()
            expect(got == wanted, "%s: %d bytes served, the web build has %d differing"
                   % (uri, len(got), len(wanted)))
            count += 1
    expect(count > 5, "the web build at %s holds only %d files" % (web_dir, count))
    print("%d files served as built" % count)


def unknown(lines, uri):
    """An address on the local origin that is not in the table is answered 404."""
    line = responses(lines).get(uri)
    expect(line is not None and line["answered"], uri + " was not answered")
    expect(line["status"] == 404 and line["reason"] == "Not Found",
           "%s answered %s %s" % (uri, line["status"], line["reason"]))


def outside(lines, uri):
    """An address elsewhere is left to the network: no filter of the program's takes it."""
    line = responses(lines).get(uri)
    expect(line is not None, uri + " was not requested")
    expect(not line["filtered"], uri + " was handed to the program")


def scripts_first(lines):
    """Both halves of the bridge are placed before the first navigation, and the filter too."""
    scripts = events(lines, "script added")
    expect(len(scripts) == 2, "%d scripts added" % len(scripts))
    for script in scripts:
        expect(script["navigations_before"] == 0, "a script was added after a navigation")
    expect("__ZAQPOP__" in scripts[0]["text"], "the first script is not the page half")
    expect("postMessage" in scripts[1]["text"] and "zaqpop:call" in scripts[1]["text"],
           "the second script is not the platform half")
    for script in scripts:
        expect("location.origin" in script["text"] and json.dumps(LOCAL) in script["text"]
               and "window.top" in script["text"],
               "a half of the bridge is not kept to the local origin's main frame")
    filters = events(lines, "filter")
    expect([(f["uri"], f["context"]) for f in filters] == [(LOCAL + "/*", 0)],
           "filters %s" % filters)
    first_navigate = next(i for i, line in enumerate(lines) if line["event"] == "navigate")
    last_hook = max(i for i, line in enumerate(lines) if line["event"] in ("script added", "filter", "hooked"))
    expect(last_hook < first_navigate, "the view was hooked after it was sent to the page")
    expect(lines[first_navigate]["uri"] == INDEX, "first navigation to " + lines[first_navigate]["uri"])


def view_settings(lines):
    """Zoom hotkeys off, accelerator keys on, messages on, no host objects, the page's colour."""
    settings = {line["name"]: line["value"] for line in events(lines, "setting")}
    want = {"IsZoomControlEnabled": False, "IsWebMessageEnabled": True,
            "AreHostObjectsAllowed": False, "AreBrowserAcceleratorKeysEnabled": True}
    expect(settings == want, "settings %s" % settings)
    colours = [line["argb"] for line in events(lines, "background")]
    expect(colours == [[255, 0x13, 0x18, 0x24]], "background %s" % colours)
    expect([line["value"] for line in events(lines, "visible")][:1] == [True], "not made visible")
    bounds = events(lines, "bounds")
    expect(bounds, "no bounds set")
    expect(bounds[0]["rect"] == [0, 0, 1100, 800], "bounds %s" % bounds[0]["rect"])
    hooked = sorted(line["name"] for line in events(lines, "hooked"))
    expect(hooked == sorted(["WebResourceRequested", "NavigationStarting", "FrameNavigationStarting",
                             "NewWindowRequested", "WebMessageReceived", "ProcessFailed"]),
           "hooked %s" % hooked)
    strange = events(lines, "unexpected call")
    expect(not strange, "calls the stand-in does not expect: %s" % strange)


def answered(lines, id_text, ok):
    """The page's call with this id is answered once, ok or not as said."""
    answers = [line for line in events(lines, "answer") if line.get("id") == int(id_text)]
    expect(len(answers) == 1, "call %s answered %d times" % (id_text, len(answers)))
    want = ok == "ok"
    expect(answers[0]["ok"] is want, "call %s answered %s" % (id_text, answers[0]["detail"]))
    print(answers[0]["detail"])


def not_answered(lines, id_text):
    """The call with this id got no answer."""
    answers = [line for line in events(lines, "answer") if line.get("id") == int(id_text)]
    expect(not answers, "call %s was answered: %s" % (id_text, answers))
    posted = [line for line in events(lines, "page posted")
              if str(line["json"]).find('"id":%s' % id_text) >= 0]
    expect(posted, "call %s was never posted" % id_text)


def navigation(lines, uri, cancelled, frame="main"):
    """A navigation the page started was let through or cancelled."""
    name = "frame navigation starting" if frame == "frame" else "navigation starting"
    found = [line for line in events(lines, name) if line["uri"] == uri]
    expect(len(found) == 1, "%s: %d navigations seen" % (uri, len(found)))
    want = cancelled == "cancelled"
    expect(found[0]["cancelled"] is want, "%s: cancelled is %s" % (uri, found[0]["cancelled"]))


def new_window(lines, uri):
    """A new window is refused: handled, with no view of its own."""
    found = [line for line in events(lines, "new window") if line["uri"] == uri]
    expect(len(found) == 1, "%s: %d requests seen" % (uri, len(found)))
    expect(found[0]["handled"] is True and found[0]["new_window_set"] is False,
           "new window %s" % found[0])


def reloads(lines):
    """Each crash or hang of the page's process loads the index again, three times at most."""
    failures = [i for i, line in enumerate(lines) if line["event"] == "process failed"]
    kinds = [lines[i]["kind"] for i in failures]
    expect(kinds == [1, 2, 1, 2, 3], "process failures %s" % kinds)
    for n, at in enumerate(failures):
        following = lines[at + 1:failures[n + 1] if n + 1 < len(failures) else len(lines)]
        reloaded = [line for line in following if line["event"] == "navigate"]
        want = 1 if n < 3 else 0
        expect(len(reloaded) == want and all(line["uri"] == INDEX for line in reloaded),
               "after failure %d (kind %d): navigations %s" % (n + 1, kinds[n], reloaded))


def closed(lines):
    """The window's close closed the controller, once, while the view was open."""
    closes = events(lines, "close")
    expect(len(closes) == 1 and closes[0]["already_closed"] is False, "closes %s" % closes)
    at = next(i for i, line in enumerate(lines) if line["event"] == "close")
    player = [i for i, line in enumerate(lines) if line["event"] == "window closed by the player"]
    expect(player and player[0] < at, "closed before the player closed the window")


def dialog(lines, text):
    """The player was shown `text` in a message box, after WebView2's handler had returned."""
    boxes = events(lines, "dialog")
    expect(len(boxes) == 1, "%d message boxes" % len(boxes))
    expect(boxes[0]["title"] == "zaqpop" and boxes[0]["text"] == text,
           "message box %r: %r" % (boxes[0]["title"], boxes[0]["text"]))
    expect(boxes[0]["during_handler"] is False, "the message box ran inside a WebView2 handler")


def finished(lines):
    """The script ran to its end."""
    expect(events(lines, "script done"), "the script did not finish: %s" % lines[-3:])
    expect(not events(lines, "step timed out"), "a step timed out")


CHECKS = {
    "entered": entered, "table": table, "unknown": unknown, "outside": outside,
    "scripts-first": scripts_first, "settings": view_settings, "answered": answered,
    "not-answered": not_answered, "navigation": navigation, "new-window": new_window,
    "reloads": reloads, "closed": closed, "dialog": dialog, "finished": finished,
}

if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "table-files":
        # The web build's files the table holds, one a line, for the test's script.
        for folder, _, names in os.walk(sys.argv[2]):
            for name in sorted(names):
                path = os.path.join(folder, name)
                if not compressed_copy(path):
                    print(os.path.relpath(path, sys.argv[2]).replace(os.sep, "/"))
        sys.exit(0)
    if len(sys.argv) < 3 or sys.argv[1] not in CHECKS:
        sys.exit(__doc__)
    RECORD = sys.argv[2]
    try:
        CHECKS[sys.argv[1]](load(RECORD), *sys.argv[3:])
    except Failed as failure:
        print("failed: %s" % failure)
        sys.exit(1)
