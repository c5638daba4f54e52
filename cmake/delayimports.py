#!/usr/bin/env python3
"""Writes the assembler source that lets setup.exe load libraries when it first calls them.

    delayimports.py <objdump> <nm> <plain.exe> <out.S> <import library>...

plain.exe is setup.exe linked with the ordinary import libraries; every function it imports
from the DLL of one of the given import libraries gets, in out.S, the import slot the
compiler's calls go through (first pointing at a stub) and the direct-call entry. A stub's
first call asks the program's resolver (QuendalResolveDelayed, given the entry's index) for
the function, which loads the DLL from the system folder and puts the function's address in
the slot, and goes on there; later calls go straight through the slot. The table
QuendalDelayTable lists each entry's DLL name, function name and slot, ended by zeros.
"""
import os
import re
import subprocess
import sys


def imported_functions(objdump, exe):
    """{dll name in lower case: [function names]} from the exe's import table."""
    text = subprocess.run([objdump, "-p", exe], check=True, capture_output=True, text=True).stdout
    imports, dll = {}, None
    for line in text.splitlines():
        found = re.match(r"\s*DLL Name: (\S+)", line)
        if found:
            dll = found.group(1).lower()
            imports.setdefault(dll, [])
            continue
        entry = re.match(r"\s+[0-9a-f]+\s+\d+\s+(\S+)\s*$", line)
        if dll and entry:
            imports[dll].append(entry.group(1))
        if line.startswith("The Export Tables") or line.startswith("PE File Base Relocations"):
            dll = None
    return imports


def decorated_symbols(nm, library):
    """(dll name in lower case, {function name: decorated symbol}) of an import library."""
    text = subprocess.run([nm, library], check=True, capture_output=True, text=True).stdout
    symbols = {}
    for line in text.splitlines():
        found = re.match(r"[0-9a-f]+ I __imp_(_?([A-Za-z0-9_]+)(@\d+)?)$", line)
        if found:
            symbols.setdefault(found.group(2), found.group(1))
    stem = os.path.basename(library)
    stem = stem[3:] if stem.startswith("lib") else stem
    return stem[: stem.index(".")].lower() + ".dll", symbols


def main():
    objdump, nm, exe, out = sys.argv[1:5]
    imports = imported_functions(objdump, exe)
    entries = []
    for library in sys.argv[5:]:
        dll, symbols = decorated_symbols(nm, library)
        for name in imports.get(dll, []):
            if name not in symbols:
                sys.exit(f"delayimports: {name} of {dll} is not in {library}")
            entries.append((dll, name, symbols[name]))
    dlls = sorted({dll for dll, _, _ in entries})
    lines = ["# Made by cmake/delayimports.py from the imports of " + os.path.basename(exe) + ".",
             '    .section .rdata,"dr"']
    lines += [f'Lqdl_dll{i}: .asciz "{dll}"' for i, dll in enumerate(dlls)]
    lines += [f'Lqdl_name{k}: .asciz "{name}"' for k, (_, name, _) in enumerate(entries)]
    lines += ["    .balign 4", "    .globl _QuendalDelayTable", "_QuendalDelayTable:"]
    lines += [f"    .long Lqdl_dll{dlls.index(dll)}, Lqdl_name{k}, __imp_{symbol}"
              for k, (dll, _, symbol) in enumerate(entries)]
    lines += ["    .long 0, 0, 0", "    .data", "    .balign 4"]
    for k, (_, _, symbol) in enumerate(entries):
        lines += [f"    .globl __imp_{symbol}", f"__imp_{symbol}: .long Lqdl_stub{k}"]
    lines += ["    .text"]
    for k, (_, _, symbol) in enumerate(entries):
        lines += [f"    .globl {symbol}", f"{symbol}: jmp *__imp_{symbol}",
                  f"Lqdl_stub{k}: pushl ${k}", "    jmp Lqdl_resolve"]
    # The arguments stay where the caller put them; ecx and edx are kept for it as well.
    lines += ["Lqdl_resolve:", "    pushl %ecx", "    pushl %edx", "    pushl 8(%esp)",
              "    call _QuendalResolveDelayed", "    addl $4, %esp", "    popl %edx", "    popl %ecx",
              "    addl $4, %esp", "    jmp *%eax"]
    text = "\n".join(lines) + "\n"
    if not os.path.exists(out) or open(out).read() != text:
        with open(out, "w") as file:
            file.write(text)


if __name__ == "__main__":
    main()
