#!/usr/bin/env python3
"""scripts/check-function-length on small sources: a function of 101 lines fails the check,
one of 100 passes, and what is not a function's body (a table's initializer, braces in strings
and comments) is not counted, while a lambda in a table, an inline member function and a
constructor with a braced member initializer are."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(sys.argv[1], "scripts", "check-function-length")


def body(lines):
    """`lines` lines of statements."""
    return "\n".join("    x += 1;" for _ in range(lines))


# (name, source, whether the check fails). A function's lines run from its opening brace's line
# to its closing brace's: a body of N statements with the return is N + 3 lines.
CASES = [
    ("function of 100 lines", "int f(int x) {\n%s\n    return x;\n}\n" % body(97), False),
    ("function of 101 lines", "int f(int x) {\n%s\n    return x;\n}\n" % body(98), True),
    ("in a namespace", "namespace a {\nint f(int x) {\n%s\n    return x;\n}\n}  // namespace a\n"
     % body(98), True),
    ("opening brace on its own line", "int f(int x)\n{\n%s\n    return x;\n}\n" % body(98), True),
    ("table of 300 lines", "const int kTable[] = {\n%s\n};\n" % "\n".join(["1,"] * 300), False),
    ("table of structs", "const S kRows[] = {\n%s\n};\n" % "\n".join(["{1, 2},"] * 300), False),
    ("lambda of 101 lines in a table",
     "const Row kRows[] = {\n    {\"a\", [](int x) {\n%s\n    return x;\n    }},\n};\n" % body(98),
     True),
    ("inline member function", "struct S {\n    int f(int x) {\n%s\n    return x;\n    }\n};\n"
     % body(98), True),
    ("constructor with a braced initializer",
     "S::S(int a) : v_{a}, w_(a) {\n%s\n    return;\n}\n" % body(98), True),
    ("member with a braced default", "struct S {\n    std::vector<int> v_{\n%s\n    };\n};\n"
     % "\n".join(["1,"] * 200), False),
    ("braces in strings and comments",
     "int f(int x) {\n    const char* s = \"}\";\n    // }\n    /* } */\n    char c = '}';\n"
     "    auto r = R\"(})\";\n%s\n    return x;\n}\n" % body(93), True),
    ("preprocessor lines", "#define OPEN {\nint f(int x) {\n%s\n    return x;\n}\n" % body(97),
     False),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for name, source, fails in CASES:
            path = os.path.join(folder, "case.cpp")
            with open(path, "w") as f:
                f.write(source)
            run = subprocess.run([sys.executable, SCRIPT, path], capture_output=True, text=True)
            if (run.returncode != 0) != fails:
                failures += 1
                print("FAIL %s: exit %d, expected %s\n%s" %
                      (name, run.returncode, "a failure" if fails else "0", run.stdout))
    if failures:
        return 1
    print("%d cases" % len(CASES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
