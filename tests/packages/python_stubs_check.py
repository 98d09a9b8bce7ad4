"""Checks the installed quarvel package against its type declarations:
py.typed is there, and every function, class and method a .pyi file
declares exists in the module with the parameters the stub gives it (a
runtime method taking *args accepts any). Prints "ok stubs"."""

import ast
import importlib
import inspect
import os
import sys

import quarvel


def params(node):
    args = node.args
    return [a.arg for a in args.posonlyargs + args.args + args.kwonlyargs]


def check_function(where, stub, obj, faults):
    try:
        sig = inspect.signature(obj)
    except (TypeError, ValueError):
        return  # a compiled function without a signature
    kinds = [p.kind for p in sig.parameters.values()]
    if inspect.Parameter.VAR_POSITIONAL in kinds:
        return
    names = list(sig.parameters)
    want = params(stub)
    if inspect.ismethod(obj) or (want and want[0] == "self" and
                                 names[:1] != ["self"]):
        want = want[1:]
    if names != want:
        faults.append("%s: stub has (%s), code has (%s)"
                      % (where, ", ".join(want), ", ".join(names)))


def check_module(name, faults):
    module = importlib.import_module(name)
    stub_path = os.path.splitext(module.__file__)[0] + ".pyi"
    if not os.path.exists(stub_path):
        faults.append("%s: no stub installed" % name)
        return
    with open(stub_path) as f:
        tree = ast.parse(f.read())
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            if not hasattr(module, node.name):
                faults.append("%s.%s: declared, not defined" % (name, node.name))
                continue
            obj = getattr(module, node.name)
            where = name + "." + node.name
            if isinstance(node, ast.FunctionDef):
                check_function(where, node, obj, faults)
                continue
            for member in node.body:
                if isinstance(member, ast.FunctionDef):
                    if not hasattr(obj, member.name):
                        faults.append("%s.%s: declared, not defined"
                                      % (where, member.name))
                    else:
                        check_function(where + "." + member.name, member,
                                       getattr(obj, member.name), faults)


def main():
    faults = []
    here = os.path.dirname(quarvel.__file__)
    if not os.path.exists(os.path.join(here, "py.typed")):
        faults.append("py.typed is not installed")
    for name in ["quarvel", "quarvel.builder", "quarvel.table",
                 "quarvel.encode", "quarvel.number_types", "quarvel.packer"]:
        check_module(name, faults)
    if faults:
        print("\n".join(faults))
        sys.exit(1)
    print("ok stubs")


main()
