# SPDX-License-Identifier: MIT
"""Prints the unittest ids of the end-to-end suites (*_test.py) in a folder, one a line, read from
their source without importing them: MODULE.CLASS.METHOD for every test method of every test class
that no class there derives from (a class with subclasses is a base that the subclasses run).
CMake registers each line it prints, so that a new suite, class or method is never left out."""

import ast
import os
import sys


def classes_of(folder):
    """{(module, class name): (base names, test method names)} of the folder's suites."""
    found = {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith("_test.py"):
            continue
        module = name[:-3]
        with open(os.path.join(folder, name)) as source:
            tree = ast.parse(source.read(), name)
        for node in tree.body:
            if isinstance(node, ast.ClassDef):
                bases = [base.id for base in node.bases if isinstance(base, ast.Name)]
                tests = [item.name for item in node.body
                         if isinstance(item, ast.FunctionDef) and item.name.startswith("test")]
                found[module, node.name] = (bases, tests)
    return found


def test_ids(folder):
    classes = classes_of(folder)

    def resolved(module, base):
        """The class a base name means in MODULE: its own, else the one it imported."""
        if (module, base) in classes:
            return module, base
        return next((key for key in classes if key[1] == base), None)

    bases = {resolved(module, base) for (module, _), (names, _) in classes.items()
             for base in names}

    def methods(key):
        names, own = classes[key]
        inherited = [test for base in names if (found := resolved(key[0], base))
                     for test in methods(found)]
        return list(dict.fromkeys(inherited + own))

    return [f"{module}.{name}.{test}" for (module, name) in classes
            if (module, name) not in bases for test in methods((module, name))]


if __name__ == "__main__":
    print("\n".join(test_ids(sys.argv[1])))
