"""Fails when a program needs the compiler's C++ runtime as a shared library: the Windows
programs ship without the mingw DLLs, the plain Linux build links them in.

runtime_libraries.py <objdump> <program>..."""
import re
import subprocess
import sys

# "DLL Name: KERNEL32.dll" in a PE file, "NEEDED libc.so.6" in an ELF file.
IMPORT = re.compile(r"^\s*(?:DLL Name:|NEEDED)\s+(\S+)", re.MULTILINE)
RUNTIME = re.compile(r"^(libstdc\+\+|libgcc|libwinpthread)", re.IGNORECASE)


def main():
    objdump, programs = sys.argv[1], sys.argv[2:]
    failed = False
    for program in programs:
        headers = subprocess.run([objdump, "-p", program], capture_output=True, text=True,
                                 check=True).stdout
        imports = IMPORT.findall(headers)
        if not imports:
            print(f"{program}: objdump -p lists no imported library; cannot check it")
            failed = True
        for library in imports:
            if RUNTIME.match(library):
                print(f"{program} needs {library}")
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
