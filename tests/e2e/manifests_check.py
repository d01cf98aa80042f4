#!/usr/bin/python3
"""The winget and Scoop manifests of scripts/package against the files they describe.

    manifests_check.py WINGET-FOLDER SCOOP-JSON INSTALLER ZIP SCHEMA-FOLDER VERSION

Each winget file is validated against the manifest schema it names (its JSON, kept in
SCHEMA-FOLDER), then every field is compared with the installer, the zip and the project's
VERSION. Prints one "FAIL: ..." line per fault and exits 1 on any; prints the installer's silent
switches, "SWITCHES <silent> <install location>", on success.
"""
import hashlib
import json
import os
import re
import sys
import zipfile

import jsonschema
import yaml

faults = []


def fail(text):
    faults.append(text)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            digest.update(block)
    return digest.hexdigest()


def main():
    winget, scoop_path, installer, archive, schemas, version = sys.argv[1:7]
    names = sorted(os.listdir(winget))
    manifests = {}
    for name in names:
        path = os.path.join(winget, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        # The first line names the schema, as the winget tools expect.
        first = text.splitlines()[0]
        named = re.fullmatch(
            r"# yaml-language-server: \$schema=https://aka\.ms/winget-manifest\.(\w+)\.([0-9.]+)\.schema\.json",
            first)
        if not named:
            fail(f"{name}: first line names no schema: {first!r}")
            continue
        data = yaml.safe_load(text)
        kind, schema_version = named.groups()
        schema_file = os.path.join(schemas, f"manifest.{kind}.{schema_version}.json")
        if not os.path.exists(schema_file):
            fail(f"{name}: no schema {os.path.basename(schema_file)} to check it against")
            continue
        with open(schema_file, encoding="utf-8") as f:
            schema = json.load(f)
        for error in jsonschema.Draft7Validator(schema).iter_errors(data):
            where = "/".join(str(p) for p in error.absolute_path) or "(top)"
            fail(f"{name}: {where}: {error.message}")
        if data.get("ManifestType") != kind:
            fail(f"{name}: ManifestType {data.get('ManifestType')!r} under a {kind} schema")
        if data.get("ManifestVersion") != schema_version:
            fail(f"{name}: ManifestVersion {data.get('ManifestVersion')!r}, schema {schema_version}")
        manifests[kind] = (name, data)

    for kind in ("version", "installer", "defaultLocale"):
        if kind not in manifests:
            fail(f"no {kind} manifest in {winget}: {names}")
    if faults:
        return
    ver = manifests["version"][1]
    inst = manifests["installer"][1]
    loc = manifests["defaultLocale"][1]
    ident = ver["PackageIdentifier"]
    # The files of a set are named after the package and its default locale.
    expected_names = sorted([f"{ident}.yaml", f"{ident}.installer.yaml",
                             f"{ident}.locale.{ver['DefaultLocale']}.yaml"])
    if names != expected_names:
        fail(f"manifest files {names}, expected {expected_names}")
    if os.path.basename(winget) != ver["PackageVersion"]:
        fail(f"folder {os.path.basename(winget)} for version {ver['PackageVersion']}")
    for _, data in manifests.values():
        for key in ("PackageIdentifier", "PackageVersion"):
            if data[key] != ver[key]:
                fail(f"{data['ManifestType']}: {key} {data[key]!r}, version manifest {ver[key]!r}")
    if loc["PackageLocale"] != ver["DefaultLocale"]:
        fail(f"locale {loc['PackageLocale']} is not the default locale {ver['DefaultLocale']}")

    # The installer manifest against the installer.
    if ver["PackageVersion"] != version:
        fail(f"PackageVersion {ver['PackageVersion']} is not the installer's version {version}")
    expect = {"InstallerType": "nullsoft", "Scope": "user", "UpgradeBehavior": "install",
              "ProductCode": "Tavrel"}
    for key, value in expect.items():
        if inst.get(key) != value:
            fail(f"installer manifest: {key} {inst.get(key)!r}, expected {value!r}")
    switches = inst.get("InstallerSwitches", {})
    for key, value in {"Silent": "/S", "SilentWithProgress": "/S",
                       "InstallLocation": "/D=<INSTALLPATH>"}.items():
        if switches.get(key) != value:
            fail(f"installer manifest: InstallerSwitches.{key} {switches.get(key)!r}, expected {value!r}")
    # The exit code of an installer that keeps a newer installed version (package/Tavrel.nsi).
    codes = inst.get("ExpectedReturnCodes", [])
    if {"InstallerReturnCode": 3, "ReturnResponse": "downgrade"} not in codes:
        fail(f"installer manifest: ExpectedReturnCodes {codes} do not name 3, the kept newer version")
    installers = inst.get("Installers", [])
    if len(installers) != 1:
        fail(f"installer manifest: {len(installers)} installers, expected the one x64 installer")
    else:
        one = installers[0]
        if one.get("Architecture") != "x64":
            fail(f"installer manifest: Architecture {one.get('Architecture')!r}")
        if one.get("InstallerSha256") != sha256(installer).upper():
            fail(f"InstallerSha256 {one.get('InstallerSha256')} is not that of {installer}")
        if os.path.basename(one.get("InstallerUrl", "")) != os.path.basename(installer):
            fail(f"InstallerUrl {one.get('InstallerUrl')} does not name {os.path.basename(installer)}")
    entries = inst.get("AppsAndFeaturesEntries", [])
    want_entry = {"DisplayName": "Tavrel", "Publisher": "The Tavrel developers",
                  "DisplayVersion": version, "ProductCode": "Tavrel"}
    if entries != [want_entry]:
        fail(f"AppsAndFeaturesEntries {entries}, the installer's entry is {want_entry}")
    if loc.get("Publisher") != "The Tavrel developers" or loc.get("PackageName") != "Tavrel":
        fail(f"locale manifest: Publisher {loc.get('Publisher')!r}, PackageName {loc.get('PackageName')!r}")

    with zipfile.ZipFile(archive) as z:
        files = set(z.namelist())
    for command in inst.get("Commands", []):
        if f"{command}.exe" not in files:
            fail(f"Commands names {command}, which the package does not hold")
    if not inst.get("Commands"):
        fail("installer manifest: no Commands")

    # The Scoop manifest against the zip.
    with open(scoop_path, encoding="utf-8") as f:
        scoop = json.load(f)
    for key in ("version", "description", "homepage", "license"):
        if not scoop.get(key):
            fail(f"scoop: no {key}")
    if scoop.get("version") != version:
        fail(f"scoop: version {scoop.get('version')!r}, the package's {version}")
    arch = scoop.get("architecture", {}).get("64bit", {})
    if arch.get("hash") != sha256(archive):
        fail(f"scoop: hash {arch.get('hash')} is not that of {archive}")
    if os.path.basename(arch.get("url", "")) != os.path.basename(archive):
        fail(f"scoop: url {arch.get('url')} does not name {os.path.basename(archive)}")
    bins = scoop.get("bin")
    for program in [bins] if isinstance(bins, str) else (bins or []):
        if program not in files:
            fail(f"scoop: bin {program} is not in the zip")
    if not bins:
        fail("scoop: no bin")
    shortcuts = scoop.get("shortcuts", [])
    if sorted(s[0] for s in shortcuts) != ["TavrelService.exe", "TavrelSetup.exe"]:
        fail(f"scoop: shortcuts {shortcuts}, expected the service and the editor")
    for target, *_ in shortcuts:
        if target not in files:
            fail(f"scoop: shortcut to {target}, which the zip does not hold")
    persist = scoop.get("persist")
    if persist != "Schemes" or not any(f.startswith("Schemes/") for f in files):
        fail(f"scoop: persist {persist!r}, not the zip's Schemes folder")
    print(f"SWITCHES {switches.get('Silent')} {switches.get('InstallLocation')}")


main()
for fault in faults:
    print(f"FAIL: {fault}")
sys.exit(1 if faults else 0)
