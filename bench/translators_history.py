#!/usr/bin/python3
"""The translators' kit over a real Lua game's history, beside msgmerge and pot2po.

    bench/translators_history.py GIT_DIR QD5_ARCHIVE WORK TAG TAG...

For each pair of tags and each Lua file both hold: the older file's catalogue (`strings`) has every
entry it offers translated as "译〔TEXT〕"; the newer file's catalogue is made from it three ways:
`strings --previous`, `msgmerge --previous` over `strings`' template, and translate-toolkit's
`pot2po -t` when it is installed. Then, for the last pair, each file's catalogue again with the
other files' older catalogues as compendia (`--compendium`, `msgmerge -C`). Prints one table.
Needs luac5.1, gettext, python3-polib; translate-toolkit optional.
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import time

import polib


def run(*arguments, **options):
    return subprocess.run(arguments, capture_output=True, text=True, **options)


def similarity(a, b):
    """msgmerge's measure: 2 * longest common subsequence / characters of both."""
    if not a and not b:
        return 1.0
    row = [0] * (len(b) + 1)
    for x in a:
        diagonal = 0
        for j, y in enumerate(b):
            above = row[j + 1]
            row[j + 1] = diagonal + 1 if x == y else max(above, row[j])
            diagonal = above
    return 2.0 * row[-1] / (len(a) + len(b))


def entries(path):
    """(msgctxt, msgid) -> entry, live entries only, and the obsolete ones."""
    catalogue = polib.pofile(path)
    live = {(e.msgctxt, e.msgid): e for e in catalogue if not e.obsolete and e.msgid}
    return live, [e for e in catalogue if e.obsolete]


def translation_of(text):
    return "译〔" + text + "〕"


def compile_chunk(git_dir, tag, path, out):
    source = run("git", "--git-dir", git_dir, "show", f"{tag}:{path}")
    if source.returncode != 0:
        return False
    with open(out + ".lua", "w") as file:
        file.write(source.stdout)
    return run("luac5.1", "-s", "-o", out, out + ".lua").returncode == 0


def lua_files(git_dir, tag):
    listing = run("git", "--git-dir", git_dir, "ls-tree", "-r", "--name-only", tag).stdout
    return [line for line in listing.splitlines() if line.endswith(".lua")]


SPACE = re.compile(r"\s")


def judge(name, merged_path, old, template, tally):
    """Counts what one tool made of one file's update."""
    merged, obsolete = entries(merged_path)
    old_texts = collections.defaultdict(list)
    for (context, text), entry in old.items():
        if entry.msgstr and entry.msgstr != text:
            old_texts[text].append((context, entry.msgstr))
    tally[name, "obsolete written"] += len(obsolete)
    tally[name, "entries written"] += len(merged) + len(obsolete)
    for key, entry in merged.items():
        context, text = key
        prefilled = template.get(key) is not None and template[key].msgstr != ""
        fuzzy = "fuzzy" in entry.flags
        old_entry = old.get(key)
        if old_entry is not None and old_entry.msgstr and old_entry.msgstr != text:
            tally[name, "unchanged texts"] += 1
            if entry.msgstr == old_entry.msgstr and not fuzzy:
                tally[name, "unchanged kept"] += 1
            elif entry.msgstr == "":
                tally[name, "lost"] += 1
            elif entry.msgstr != old_entry.msgstr:
                tally[name, "wrongly attached"] += 1
            continue
        if prefilled:
            tally[name, "pre-filled entries"] += 1
            if entry.msgstr != template[key].msgstr:
                tally[name, "suggestions on pre-filled"] += 1
            continue
        if text in old_texts:
            tally[name, "key-changed texts"] += 1
            if fuzzy and entry.msgstr in [t for _, t in old_texts[text]]:
                tally[name, "key-changed carried"] += 1
            continue
        best = max((similarity(text, t) for t in old_texts), default=0)
        if entry.msgstr and not fuzzy:
            tally[name, "wrongly attached"] += 1
        if entry.msgstr and fuzzy:
            tally[name, "suggestions"] += 1
            previous = entry.previous_msgid
            offered = [t for c, t in old_texts.get(previous, [])]
            if previous is not None and entry.msgstr not in offered:
                tally[name, "wrongly attached"] += 1
        if best >= 0.8:
            tally[name, "changed texts (>= 0.8)"] += 1
            if entry.msgstr and fuzzy:
                tally[name, "changed with a suggestion"] += 1


def main():
    git_dir, qd5, work, tags = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3], sys.argv[4:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    pot2po = shutil.which("pot2po")
    tally = collections.Counter()
    timing = collections.Counter()
    shapes = collections.Counter()
    samples = collections.defaultdict(list)
    pairs = list(zip(tags, tags[1:]))
    for number, (before, after) in enumerate(pairs):
        files = sorted(set(lua_files(git_dir, before)) & set(lua_files(git_dir, after)))
        folder = os.path.join(work, f"{before}-{after}")
        os.makedirs(folder)
        last = number == len(pairs) - 1
        compendia = []
        for index, path in enumerate(files):
            base = os.path.join(folder, str(index))
            if not (compile_chunk(git_dir, before, path, base + ".v1.luac") and
                    compile_chunk(git_dir, after, path, base + ".v2.luac")):
                tally["files", "not compiled by luac5.1"] += 1
                continue
            tally["files", "compared"] += 1
            run(qd5, "strings", base + ".v1.luac", "-o", base + ".v1.po", check=True)
            old_catalogue = polib.pofile(base + ".v1.po")
            for entry in old_catalogue:
                if entry.msgid and not entry.msgstr:
                    entry.msgstr = translation_of(entry.msgid)
            old_catalogue.save(base + ".v1.po")
            compendia.append(base + ".v1.po")
            old, _ = entries(base + ".v1.po")
            run(qd5, "strings", base + ".v2.luac", "-o", base + ".v2.pot", check=True)
            template, _ = entries(base + ".v2.pot")

            start = time.monotonic()
            run(qd5, "strings", base + ".v2.luac", "--previous", base + ".v1.po", "-o",
                base + ".ours.po", check=True)
            timing["qd5_archive strings --previous"] += time.monotonic() - start
            start = time.monotonic()
            run("msgmerge", "-q", "--previous", base + ".v1.po", base + ".v2.pot", "-o",
                base + ".msgmerge.po", check=True)
            timing["msgmerge --previous"] += time.monotonic() - start
            judge("qd5_archive", base + ".ours.po", old, template, tally)
            judge("msgmerge", base + ".msgmerge.po", old, template, tally)
            if pot2po:
                start = time.monotonic()
                run(pot2po, "-t", base + ".v1.po", base + ".v2.pot", base + ".pot2po.po",
                    check=True)
                timing["pot2po -t"] += time.monotonic() - start
                judge("pot2po", base + ".pot2po.po", old, template, tally)

            for key, entry in template.items():
                shaped_note = any("形似标识符" in line for line in entry.comment.splitlines())
                if shaped_note and SPACE.search(entry.msgid):
                    shapes["marked identifier-shaped with a space"] += 1
                if entry.msgstr:
                    continue
                shapes["offered"] += 1
                if not SPACE.search(entry.msgid):
                    shapes["offered, one token"] += 1
                    samples["offered, one token"].append(entry.msgid)
                if looks_like_identifier(entry.msgid):
                    shapes["offered, identifier-shaped"] += 1
                    samples["offered, identifier-shaped"].append(entry.msgid)
            for entry in template.values():
                if any("形似标识符" in line for line in entry.comment.splitlines()):
                    shapes["marked identifier-shaped"] += 1
                    samples["marked identifier-shaped"].append(entry.msgid)
        if last:
            compare_compendia(qd5, folder, compendia, tally, timing)

    print(f"{tally['files', 'compared']} file updates over {len(pairs)} tag pairs "
          f"({tally['files', 'not compiled by luac5.1']} not compiled by luac5.1)")
    tools = ["qd5_archive", "msgmerge"] + (["pot2po"] if pot2po else [])
    rows = ["unchanged texts", "unchanged kept", "key-changed texts", "key-changed carried",
            "changed texts (>= 0.8)", "changed with a suggestion", "suggestions",
            "pre-filled entries", "suggestions on pre-filled", "lost", "wrongly attached",
            "obsolete written", "entries written"]
    print("| | " + " | ".join(tools) + " |")
    print("|---|" + "---|" * len(tools))
    for row in rows:
        print(f"| {row} | " + " | ".join(str(tally[tool, row]) for tool in tools) + " |")
    print()
    print("Compendia (last pair; each file with the others' older catalogues):")
    print("| | qd5_archive | msgmerge |\n|---|---|---|")
    for row in ["entries translated without", "entries translated with", "fuzzy without",
                "fuzzy with", "obsolete without", "obsolete with", "entries written with",
                "bytes written with"]:
        print(f"| {row} | {tally['qd5_archive', 'C ' + row]} | {tally['msgmerge', 'C ' + row]} |")
    print()
    print("Times (s):", {k: round(v, 2) for k, v in timing.items()})
    print("Shapes:", dict(shapes))
    for name, texts in samples.items():
        common = collections.Counter(texts).most_common(25)
        print(f"{name}: {len(set(texts))} distinct, e.g. {[t for t, _ in common]}")


# Single tokens a reader would call identifiers, more widely than the kit judges them: any
# lower-case token (plain words too: "light", "facedir"), CamelCase, namespaced names.
IDENTIFIER = re.compile(r"^(?:[a-z0-9_.:-]+|[A-Za-z][a-z0-9]+(?:[A-Z][a-z0-9]*)+)$")


def looks_like_identifier(text):
    return IDENTIFIER.match(text) is not None and re.search("[a-z]", text) is not None


def compare_compendia(qd5, folder, compendia, tally, timing):
    empty = os.path.join(folder, "empty.po")
    with open(empty, "w") as file:
        file.write('msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n')
    for own in compendia:
        base = own[:-len(".v1.po")]
        others = [c for c in compendia if c != own]
        ours = ["--compendium"] * len(others)
        ours = [x for pair in zip(ours, others) for x in pair]
        mm = [x for pair in zip(["-C"] * len(others), others) for x in pair]
        start = time.monotonic()
        run(qd5, "strings", base + ".v2.luac", "--previous", own, *ours, "-o", base + ".ours.C.po",
            check=True)
        timing["qd5_archive with compendia"] += time.monotonic() - start
        start = time.monotonic()
        run("msgmerge", "-q", "--previous", *mm, own, base + ".v2.pot", "-o",
            base + ".msgmerge.C.po", check=True)
        timing["msgmerge -C"] += time.monotonic() - start
        for tool, without, with_ in [("qd5_archive", ".ours.po", ".ours.C.po"),
                                     ("msgmerge", ".msgmerge.po", ".msgmerge.C.po")]:
            for label, path in [("without", base + without), ("with", base + with_)]:
                catalogue = polib.pofile(path)
                live = [e for e in catalogue if e.msgid and not e.obsolete]
                tally[tool, f"C entries translated {label}"] += sum(
                    1 for e in live if e.msgstr and e.msgstr != e.msgid and "fuzzy" not in e.flags)
                tally[tool, f"C fuzzy {label}"] += sum(1 for e in live if "fuzzy" in e.flags)
                tally[tool, f"C obsolete {label}"] += sum(1 for e in catalogue if e.obsolete)
                if label == "with":
                    tally[tool, "C entries written with"] += len(
                        [e for e in catalogue if e.msgid])
                    tally[tool, "C bytes written with"] += os.path.getsize(path)


if __name__ == "__main__":
    main()
