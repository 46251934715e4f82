#!/usr/bin/env python3
"""Compares the hooks that cross upward in the code with the hook tables of
src/README.md.

A hook is a slot of a lower library that a library above it fills:
  - a global declared extern in a header whose type is a function pointer
    (written out, or a using/typedef of one, or std::function), a struct
    with function-pointer members, an array of such structs, or a pointer
    that a library above points at its own data;
  - a function or member function declared in a header that takes a
    function pointer (or a struct of them) and keeps it: its definition
    uses the parameter as a whole value, not only by calling it or by
    writing its members (set_setting_change_hook, a table's set_callback).
A hook crosses upward when a .cpp of src/ in a library above the declaring
one (the layers of src/README.md) assigns it, hands it to a function, or
calls its registration function. The owner of such a fill is the library of
the file, or, for a fill in process (the wiring), the libraries above the
hook's own whose names the assigned value uses (a function of the same file
is followed into its body).
The hook tables of src/README.md are its tables whose first header cell
starts with "Hook" or "Entry table": the first cell of a row names hooks in
back quotes and their headers in parentheses ("(callcontrol/registrar.h,
calls.h)"); the last cell names the owners in parentheses.
Refused, each with file and line:
  - a hook that crosses upward and is in no row, or in a row with another
    header;
  - a row naming a hook that the named header does not declare as a hook;
  - a fill whose owners the row does not name;
  - a hook global that defaults to null: a pointer defined without a value
    or as nullptr, NULL or 0; a function-pointer member of a hook struct
    that neither the struct nor the global's definition (its braces, or the
    body of the function that makes it) gives a value other than null.
  - a fill in a function that the register function of the file's library
    (register_<library>, "/" written "_") does not reach through the
    functions of that library it calls, unless the hook's row names that
    function in back quotes (a slot filled later, when its work starts);
  - a register_<library> defined outside its library's folder, and a
    set_hooks() (src/process/hooks.cpp) that is not the list of every
    register function, each called once, in the order of the layer map;
  - a caller that tests a hook global, or a member of a hook struct, for
    null (a bare value as a condition, compared with nullptr, before "?").
Usage: check-hooks.py [--list] [ROOT] (default: the repository of this
script). --list prints every hook that crosses upward, with its header,
its fills (file, line, owners) and refuses nothing.
Exit status 0 when nothing is refused, 1 otherwise.
"""
import importlib.util
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
KEYWORDS = {
    "if", "for", "while", "switch", "return", "sizeof", "static_cast",
    "reinterpret_cast", "const_cast", "dynamic_cast", "decltype", "alignof",
    "noexcept", "operator", "new", "delete", "throw", "catch", "case",
    "template", "typename", "using", "typedef", "static_assert", "explicit",
}
NULL_VALUES = {"", "nullptr", "NULL", "0", "{}", "{nullptr}"}
IDENT = re.compile(r"\b[A-Za-z_]\w*\b")
INCLUDE = re.compile(r'(?m)^\s*#\s*include\s*"([^"]+)"')


def load(name, file):
    spec = importlib.util.spec_from_file_location(name,
                                                  os.path.join(HERE, file))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


layers_module = load("check_layers", "check-layers.py")
blank = load("check_function_length", "check-function-length.py").blank


def code_of(path):
    """The file with comments, literals and preprocessor lines blanked."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = blank(f.read())
    return re.sub(r"(?m)^[ \t]*#.*$", "", text)


def line_at(text, pos):
    return text.count("\n", 0, pos) + 1


def statement_end(text, pos):
    """The position of the ';' that ends the statement running at pos (at
    bracket depth 0), or the end of the text."""
    depth = 0
    for i in range(pos, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth < 0:
                return i
        elif c == ";" and depth == 0:
            return i
    return len(text)


def matching(text, pos):
    """The position after the bracket that closes the one at pos."""
    pairs = {"(": ")", "{": "}", "[": "]"}
    want, depth = [], 0
    for i in range(pos, len(text)):
        c = text[i]
        if c in pairs:
            want.append(pairs[c])
        elif want and c == want[-1]:
            want.pop()
            if not want:
                return i + 1
    return len(text)


STATEMENTS = {}


def top_level_statements(text):
    """(start, text) of each statement at namespace scope (cached)."""
    if text not in STATEMENTS:
        STATEMENTS[text] = split_statements(text)
    return STATEMENTS[text]


def split_statements(text):
    """(start, text) of each statement or block at namespace scope;
    namespace and extern "C" braces are entered, other braces skipped as a
    whole and kept in their statement."""
    out, start, i, n = [], 0, 0, len(text)
    while i < n:
        c = text[i]
        if c == "{":
            head = text[start:i]
            if re.search(r"\bnamespace\b[\w\s:]*$", head) or re.search(
                    r"\bextern\s*$", head):
                start = i + 1
                i += 1
                continue
            i = matching(text, i)
            m = re.match(r"\s*;", text[i:])
            if m:
                i += m.end()
            out.append((start, text[start:i]))
            start = i
            continue
        if c == "}":
            out.append((start, text[start:i]))
            start = i + 1
        elif c == ";":
            out.append((start, text[start:i + 1]))
            start = i + 1
        i += 1
    return [(s + len(t) - len(t.lstrip()), t.strip()) for s, t in out
            if t.strip()]


class tree:
    """Everything the check reads of src/."""

    def __init__(self, root):
        self.root = root
        self.src = os.path.join(root, "src")
        self.layers = layers_module.layer_map(
            os.path.join(self.src, "README.md"))
        self.files = {}  # relative path -> blanked code
        self.includes = {}  # relative path -> headers it includes
        self.seen_cache = {}
        self.reach_cache = {}
        for dirpath, dirnames, names in os.walk(self.src):
            dirnames.sort()
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    full = os.path.join(dirpath, name)
                    rel = os.path.relpath(full, self.src).replace(os.sep, "/")
                    self.files[rel] = code_of(full)
                    with open(full, encoding="utf-8", errors="replace") as f:
                        self.includes[rel] = [
                            h if "/" in h else
                            os.path.dirname(rel) + "/" + h
                            for h in INCLUDE.findall(f.read())]
        self.aliases = set()  # type names that are function pointers
        self.structs = {}  # struct name -> [(member, has_value, value, rel)]
        self.names = {}  # declared name -> headers that declare it
        self.local_bodies = {}  # (rel, function) -> body text
        self.hooks = {}  # name -> hook
        self.read_types()
        self.read_declarations()
        self.read_locals()

    def sees(self, rel):
        """The headers a file includes, directly or through others."""
        if rel not in self.seen_cache:
            seen, work = set(), list(self.includes.get(rel, ()))
            while work:
                h = work.pop()
                if h not in seen:
                    seen.add(h)
                    work.extend(self.includes.get(h, ()))
            self.seen_cache[rel] = seen
        return self.seen_cache[rel]

    def library(self, rel):
        return self.layers.folder_of(rel)

    def above(self, upper, lower):
        """Whether library upper lies above library lower."""
        return (upper is not None and lower is not None and upper != lower
                and self.layers.layer[lower] < self.layers.layer[upper])

    def headers(self):
        return [(r, t) for r, t in self.files.items() if r.endswith(".h")]

    def read_types(self):
        for rel, text in self.headers():
            for m in re.finditer(
                    r"\busing\s+(\w+)\s*=\s*[^;]*\(\s*\*\s*\)\s*\(", text):
                self.aliases.add(m.group(1))
            for m in re.finditer(r"\btypedef\s[^;]*\(\s*\*\s*(\w+)\s*\)\s*\(",
                                 text):
                self.aliases.add(m.group(1))
            for m in re.finditer(r"\busing\s+(\w+)\s*=\s*std::function\s*<",
                                 text):
                self.aliases.add(m.group(1))
        for rel, text in self.headers():
            for m in re.finditer(
                    r"\b(struct|class)\s+(\w+)\s*(?::[^{;]*)?{", text):
                body_start = m.end() - 1
                body = text[body_start + 1:matching(text, body_start) - 1]
                members = self.function_members(body, rel,
                                                m.group(1) == "struct")
                if members:
                    self.structs[m.group(2)] = members

    def function_members(self, body, rel, public):
        """The public function-pointer members of a struct body (its own
        scope); public: whether the body starts public (a struct)."""
        members, data = [], 0
        for _, s in top_level_statements(body):
            label = re.match(r"(?:(public|private|protected)\s*:\s*)+", s)
            if label:
                public = label.group(1) == "public"
                s = s[label.end():]
            if s.endswith("}") or not public:
                continue  # an inline member function, or private
            s = s.rstrip(";").strip()
            if not re.match(r"(using|typedef|static|friend|enum|struct|"
                            r"class|template)\b", s) and (
                                "(*" in s.replace(" ", "")
                                or not re.search(r"\w\s*\(", s)):
                data += 1
            value = None
            m = re.match(r"[\w:<>,\s*&]*\(\s*\*\s*(\w+)\s*\)\s*\(", s)
            if m:
                name = m.group(1)
                rest = s[matching(s, m.end() - 1):]
            else:
                m = re.match(r"(?:const\s+)?(\w+)\s+(\w+)\s*(.*)$", s, re.S)
                if not m or m.group(1) not in self.aliases:
                    continue
                name, rest = m.group(2), m.group(3)
            rest = rest.strip()
            has_value = rest.startswith("=") or rest.startswith("{")
            if has_value:
                value = rest.lstrip("=").strip()
            members.append((name, has_value, value, data - 1))
        return members if 2 * len(members) >= data else []

    def kind_of(self, declaration, name):
        """'pointer', 'struct', 'data' or None for an extern declaration."""
        if re.search(r"\(\s*\*\s*" + name + r"\s*\)\s*\(", declaration):
            return "pointer"
        before = declaration[:declaration.rfind(name)]
        words = IDENT.findall(before)
        if "function" in words and "std" in words:
            return "pointer"
        type_name = next((w for w in reversed(words)
                          if w not in ("extern", "const", "std")), None)
        if type_name in self.aliases:
            return "pointer"
        if type_name in self.structs:
            return "struct"
        if "*" in before and not re.search(r"\*\s*const\s*$", before):
            return "data"
        return None

    def read_declarations(self):
        for rel, text in self.headers():
            lib = self.library(rel)
            for start, s in top_level_statements(text):
                if s.startswith("extern") and not s.endswith("}"):
                    m = re.search(r"\(\s*\*\s*(\w+)\s*\)\s*\(", s) or \
                        re.search(r"(\w+)\s*(?:\[[^\]]*\])?\s*;$", s)
                    if not m:
                        continue
                    name = m.group(1)
                    self.names.setdefault(name, set()).add(rel)
                    kind = self.kind_of(s, name)
                    if kind:
                        self.hooks[name] = {
                            "name": name, "kind": kind, "header": rel,
                            "library": lib, "line": line_at(text, start),
                            "type": self.type_word(s, name), "fills": [],
                            "register": False}
                    continue
                m = re.match(r"(?:[\w:<>,*&\s]+?)\b(\w+)\s*\(", s)
                if m and m.group(1) not in KEYWORDS and not re.match(
                        r"(struct|class|enum|union)\b", s):
                    self.names.setdefault(m.group(1), set()).add(rel)
                    self.registration(s, m.group(1), rel, start, text)
                m = re.match(r"(?:struct|class)\s+(\w+)", s)
                if m and s.rstrip(";").endswith("}"):
                    self.names.setdefault(m.group(1), set()).add(rel)
                    self.member_registrations(s, rel, start, text)
                for m in re.finditer(r"\b(?:constexpr|const)\b[^;(]*?\b(\w+)"
                                     r"\s*(?:=|\[|;|\{)", s):
                    self.names.setdefault(m.group(1), set()).add(rel)
                m = re.match(r"enum\b[^{]*{([^}]*)}", s)
                if m:
                    for word in re.findall(r"(\w+)\s*(?:=[^,]*)?(?:,|$)",
                                           m.group(1)):
                        self.names.setdefault(word, set()).add(rel)

    def type_word(self, declaration, name):
        before = declaration[:declaration.rfind(name)]
        words = [w for w in IDENT.findall(before)
                 if w not in ("extern", "const")]
        return words[-1] if words else ""

    def hook_parameters(self, parameters):
        """Names of the parameters that are function pointers or hook
        structs."""
        out = []
        for p in re.split(r",(?![^()]*\))", parameters):
            if "completion" in p:
                continue  # a reply handed with one request, not a slot
            m = re.search(r"\(\s*\*\s*(\w*)\s*\)\s*\(", p)
            if m:
                out.append(m.group(1))
                continue
            words = IDENT.findall(p)
            if len(words) >= 2 and (words[-2] in self.aliases
                                    or words[-2] in self.structs):
                out.append(words[-1])
        return out

    def registration(self, s, name, rel, start, text, owner_class=None):
        """Records a declared function that takes a hook and keeps it."""
        open_at = s.find("(", s.find(name))
        parameters = s[open_at + 1:matching(s, open_at) - 1]
        if not self.hook_parameters(parameters):
            return
        if owner_class is not None and name == owner_class:
            return  # a constructor: a value, not a slot
        if not self.keeps_parameter(name, s, owner_class):
            return
        self.hooks[name] = {
            "name": name, "kind": "register", "header": rel,
            "library": self.library(rel), "line": line_at(text, start),
            "type": owner_class or "", "fills": [], "register": True,
            "member": owner_class is not None}

    def member_registrations(self, s, rel, start, text):
        m = re.match(r"(?:struct|class)\s+(\w+)[^{]*{", s)
        if not m:
            return
        body = s[m.end():s.rfind("}")]
        for offset, member in top_level_statements(body):
            member = re.sub(r"^(public|private|protected)\s*:\s*", "", member)
            f = re.match(r"(?:[\w:<>,*&\s]+?)\b(\w+)\s*\(", member)
            if f and f.group(1) not in KEYWORDS:
                self.registration(member, f.group(1), rel,
                                  start + m.end() + offset, text, m.group(1))

    def keeps_parameter(self, name, declaration, owner_class):
        """Whether the function's definition (inline, or in a .cpp of the
        same library) keeps one of its hook parameters: uses it other than
        by calling it."""
        bodies = []
        if declaration.endswith("}"):
            bodies.append(declaration)
        qualified = (owner_class + r"\s*::\s*" if owner_class else "") + name
        for rel, text in self.files.items():
            if not rel.endswith(".cpp"):
                continue
            for m in re.finditer(r"(?m)^[^\n;{}]*\b" + qualified + r"\s*\(",
                                 text):
                close = matching(text, m.end() - 1)
                rest = text[close:close + 200]
                brace = re.match(r"[^;{]*{", rest)
                if brace:
                    b = close + brace.end() - 1
                    bodies.append(text[m.start():matching(text, b)])
        for body in bodies:
            open_at = body.find("(", body.find(name))
            params = self.hook_parameters(
                body[open_at + 1:matching(body, open_at) - 1])
            inner = body[body.find("{", matching(body, open_at)):]
            for p in params:
                # kept: used as a whole value (stored, handed on), not only
                # called or, for a struct, written member by member
                if p and re.search(r"\b" + p + r"\b(?!\s*(\(|\.|->))",
                                   inner):
                    return True
        return False

    def read_locals(self):
        """Bodies of the functions defined in each .cpp, for following a
        local function's names."""
        for rel, text in self.files.items():
            if not rel.endswith(".cpp"):
                continue
            for start, s in top_level_statements(text):
                m = re.match(r"(?:[\w:<>,*&\s]+?)\b(\w+)\s*\(", s)
                if m and s.endswith("}") and m.group(1) not in KEYWORDS:
                    self.local_bodies[(rel, m.group(1))] = s
                    if not re.search(r"\b\w+\s*::\s*" + m.group(1) + r"\s*\(",
                                     s[:m.end()]):
                        self.local_bodies.setdefault((rel, "", start), s)

    def owners_of_value(self, rel, value, hook):
        """The owners of a value that process fills a hook with: the
        libraries above the hook's whose names it uses, else process and
        the libraries below it whose names it uses."""
        owners = self.libraries_used(rel, value, hook, set())
        above = {o for o in owners if self.above(o, hook["library"])}
        return above or (owners | {"process"})

    def libraries_used(self, rel, value, hook, seen):
        """The libraries (other than the hook's) whose names a value uses,
        following the functions defined in the same file."""
        owners = set()
        for word in IDENT.findall(value):
            if word in seen or word == hook["name"]:
                continue
            seen.add(word)
            visible = self.sees(rel) | {rel}
            for header in self.names.get(word, ()):
                lib = self.library(header)
                if header in visible and lib != hook["library"]:
                    owners.add(lib)
            body = self.local_bodies.get((rel, word))
            if body is not None and word not in self.names:
                owners |= self.libraries_used(rel, body, hook, seen)
        return owners

    def function_at(self, text, pos):
        """The name of the function whose body holds pos."""
        name = ""
        for start, s in top_level_statements(text):
            if start > pos:
                break
            m = re.match(r"(?:[\w:<>,*&\s]+?)\b(\w+)\s*\(", s)
            if m and start + len(s) >= pos:
                name = m.group(1)
        return name

    def read_fills(self):
        words = {}
        for name, hook in self.hooks.items():
            words[name] = hook
        pattern = re.compile(r"\b(" + "|".join(sorted(words, key=len,
                                                      reverse=True)) + r")\b")
        for rel, text in self.files.items():
            if not rel.endswith(".cpp"):
                continue
            lib = self.library(rel)
            for m in pattern.finditer(text):
                hook = words[m.group(1)]
                if not self.above(lib, hook["library"]) or \
                        hook["header"] not in self.sees(rel):
                    continue
                fill = self.fill_at(text, m, hook)
                if fill is None:
                    continue
                owners = ({lib} if lib != "process" else
                          self.owners_of_value(rel, fill, hook))
                hook["fills"].append({
                    "file": "src/" + rel, "line": line_at(text, m.start()),
                    "library": lib,
                    "owners": owners, "function": self.function_at(
                        text, m.start())})

    def fill_at(self, text, m, hook):
        """The value a use of a hook name fills it with, or None when the use
        is no fill."""
        before = text[:m.start()].rstrip()
        after = text[m.end():]
        if hook["register"]:
            member_call = before.endswith(".") or before.endswith("->")
            if hook.get("member") != member_call or not after.lstrip(
            ).startswith("("):
                return None
            if before.endswith("::"):
                return None
            open_at = m.end() + after.find("(")
            return text[open_at:matching(text, open_at)]
        if before.endswith(".") or before.endswith("->") or \
                before.endswith("::"):
            return None
        a = re.match(r"(\s*\[[^\]]*\])*(\s*\.\s*\w+)*\s*=(?!=)", after)
        if a:
            start = m.end() + a.end()
            return text[start:statement_end(text, start)]
        if re.search(r"&\s*\w+\s*=$", before) and re.match(r"\s*;", after):
            # a reference to the hook: what the function writes through it
            end = text.find("\n}", m.end())
            return text[m.end():end if end > 0 else len(text)]
        if before.endswith("&"):
            before = before[:-1].rstrip()
        if before[-1:] in ("(", ",") and re.match(r"\s*[,)]", after):
            start = max(before.rfind(c) for c in ";{}") + 1
            return text[start:statement_end(text, m.start())]
        return None

    def registered(self, lib):
        """The functions of a library that its register function reaches:
        register_<lib> and, through their names, the functions defined in
        the library's files that it calls (cached)."""
        if lib not in self.reach_cache:
            bodies = {}
            for (rel, *key), body in self.local_bodies.items():
                if len(key) == 1 and self.library(rel) == lib:
                    bodies.setdefault(key[0], []).append(body)
            seen, work = set(), [register_name(lib)]
            while work:
                name = work.pop()
                if name in seen or name not in bodies:
                    continue
                seen.add(name)
                for body in bodies[name]:
                    work.extend(w for w in IDENT.findall(body)
                                if w in bodies and w not in seen)
            self.reach_cache[lib] = seen
        return self.reach_cache[lib]

    def register_functions(self):
        """(library, rel, line) of each register_<library> defined in src/,
        the library being the one the name gives."""
        names = {register_name(lib): lib for lib in self.layers.layer}
        out = []
        for (rel, *key), body in self.local_bodies.items():
            if len(key) == 1 and key[0] in names:
                line = line_at(self.files[rel], self.files[rel].find(body))
                out.append((names[key[0]], rel, line))
        return out

    def check_set_hooks(self):
        """Refuses a register function outside its library's folder, and a
        set_hooks() (process/hooks.cpp) that is not the list of every
        library's register function, once each, in the order of the
        layers."""
        faults, defined = [], []
        for lib, rel, line in self.register_functions():
            if self.library(rel) != lib:
                faults.append(f"src/{rel}:{line}: {register_name(lib)}() "
                              f"is defined outside src/{lib}/")
            elif lib not in defined:
                defined.append(lib)
        if not defined:
            return faults
        order = list(self.layers.layer)
        want = [register_name(lib) for lib in order if lib in defined]
        rel = "process/hooks.cpp"
        body = self.local_bodies.get((rel, "set_hooks"))
        if body is None:
            return faults + [f"src/{rel}: no set_hooks() that calls "
                             f"{', '.join(want)}"]
        line = line_at(self.files[rel], self.files[rel].find(body))
        inner = body[body.find("{") + 1:body.rfind("}")]
        statements = [x.strip() for x in inner.split(";") if x.strip()]
        calls = []
        for x in statements:
            m = re.fullmatch(r"(\w+)\s*\(\s*\)", x)
            if not m or m.group(1) not in want:
                faults.append(f"src/{rel}:{line}: set_hooks() runs "
                              f"`{' '.join(x.split())}`; it only calls the "
                              f"register functions")
            else:
                calls.append(m.group(1))
        for name in want:
            if name not in calls:
                faults.append(f"src/{rel}:{line}: set_hooks() does not call "
                              f"{name}()")
        got = [c for c in calls if c in want]
        if len(set(got)) != len(got):
            faults.append(f"src/{rel}:{line}: set_hooks() calls a register "
                          f"function twice")
        elif got != [w for w in want if w in got]:
            faults.append(f"src/{rel}:{line}: set_hooks() calls "
                          f"{', '.join(got)}; the layers' order is "
                          f"{', '.join(w for w in want if w in got)}")
        return faults

    def null_tests(self, hook):
        """(file, line) of each test of a hook global, or of a member of a
        hook struct, for null (a condition on the bare value)."""
        name = hook["name"]
        target = name + (r"\s*(?:\[[^\]]*\])?\s*(?:\.|->)\s*\w+"
                         if hook["kind"] == "struct" else "")
        pattern = re.compile(
            r"(?:(?:\bif\s*\(|&&|\|\||!)\s*(?<![\w.:>])" + target +
            r"\s*(?:\)|&&|\|\||\?))|(?:(?<![\w.:>])" + target +
            r"\s*(?:[!=]=\s*(?:nullptr|NULL)\b|\?))")
        out = []
        for rel, text in self.files.items():
            if rel.endswith(".cpp") and hook["header"] in self.sees(rel) | {
                    rel[:-4] + ".h"}:
                for m in pattern.finditer(text):
                    out.append(("src/" + rel, line_at(text, m.start())))
        return out

    def defaults_null(self, hook):
        """(file, line, text) of each null default of a hook global."""
        out = []
        name = hook["name"]
        definition = None
        for rel, text in self.files.items():
            if not rel.endswith(".cpp"):
                continue
            for start, s in top_level_statements(text):
                if s.startswith("extern") or s.endswith("}") and not \
                        re.search(r"=\s*{", s):
                    continue
                if re.search(r"\(\s*\*\s*" + name + r"\s*\)\s*\(", s) or \
                        re.search(r"(?<![\w.:])" + name +
                                  r"\s*(\[[^\]]*\])?\s*(=|;|{)", s):
                    if re.match(r"[^=(]*\b" + name + r"\s*\(", s):
                        continue  # a function of the same name
                    definition = (rel, start, s, text)
                    break
            if definition:
                break
        if definition is None:
            return out
        rel, start, s, text = definition
        where = ("src/" + rel, line_at(text, start))
        if hook["kind"] in ("pointer", "data"):
            m = re.search(r"\(\s*\*\s*" + name + r"\s*\)\s*\(", s)
            rest = s[matching(s, m.end() - 1):] if m else \
                s[s.find(name) + len(name):]
            value = rest.strip().rstrip(";").strip().lstrip("=").strip()
            if value.replace(" ", "") in NULL_VALUES:
                out.append((*where, f"`{name}` defaults to null"))
            return out
        members = self.structs.get(hook["type"], [])
        at = re.search(r"(?<![\w.:])" + name + r"\b", s)
        value = s[at.end():].rstrip(";").strip()
        array = value.startswith("[")
        value = re.sub(r"^\[[^\]]*\]\s*", "", value).lstrip("=").strip()
        elements = [value]
        if array:  # each element of the braced list is one struct
            elements = split_items(value[1:matching(value, 0) - 1]) \
                if value.startswith("{") else [""]
        for k, element in enumerate(elements):
            given = self.given_members(element, members)
            shown = f"{name}[{k}]" if array else name
            for member, has_value, member_value, _ in members:
                if member in given:
                    if given[member]:
                        continue
                elif has_value and member_value.replace(" ", "") not in \
                        NULL_VALUES:
                    continue
                out.append((*where, f"`{shown}.{member}` defaults to null"))
        return out

    def given_members(self, value, members):
        """Member -> whether the initializer gives it a value other than
        null (members it does not name are left out)."""
        given = {}
        braces = re.match(r"(\w+\s*)?{", value)
        if braces:
            open_at = braces.end() - 1
            items = split_items(value[open_at + 1:matching(value, open_at) - 1])
            designated = [re.match(r"\.(\w+)\s*=\s*(.*)$", i, re.S)
                          for i in items]
            if items and all(designated):
                for d in designated:
                    given[d.group(1)] = d.group(2).strip() not in NULL_VALUES
            else:
                for member in members:
                    if member[3] < len(items):
                        given[member[0]] = items[member[3]] not in NULL_VALUES
            return given
        m = re.match(r"(\w+)\s*\(", value)
        if not m:
            return given
        body = next((text for key, text in self.local_bodies.items()
                     if len(key) == 2 and key[1] == m.group(1)), None)
        if body is None:
            return given
        inner = body[body.find("{") + 1:]
        r = re.search(r"\breturn\s+(\w+\s*)?{", inner)
        if r:
            return self.given_members(inner[r.start() + 6:].strip(), members)
        for a in re.finditer(r"\.\s*(\w+)\s*=(?!=)\s*([^;]*)", inner):
            given[a.group(1)] = a.group(2).strip() not in NULL_VALUES
        return given


def register_name(lib):
    """The register function of a library: register_<library>."""
    return "register_" + lib.replace("/", "_")


def split_items(text):
    """The comma-separated items of a braced list (nested brackets kept; a
    blanked literal is an empty item)."""
    items, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            items.append(text[start:i].strip())
            start = i + 1
    items.append(text[start:].strip())
    if items and not items[-1]:
        items.pop()  # a trailing comma
    return items


def read_readme(path, layers):
    """The hook rows: [(line, names, headers, owners, mentions)]; mentions:
    every name in back quotes in the row."""
    rows = []
    in_table = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.lstrip().startswith("|"):
                in_table = False
                continue
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if not in_table:
                in_table = bool(re.match(r"(Hook|Entry table)", cells[0]))
                header_row = True
                continue
            if header_row:
                header_row = False
                if set(cells[0]) <= set("-: "):
                    continue
            first = cells[0]
            names = re.findall(r"`(\w+)`", first.split("(", 1)[0])
            headers, folder = [], None
            for group in re.findall(r"\(([^)]*)\)", first):
                for token in re.findall(r"[\w/]+\.h", group):
                    if "/" in token:
                        folder = token.rsplit("/", 1)[0]
                    elif folder:
                        token = folder + "/" + token
                    headers.append(token)
            owners = set()
            for group in re.findall(r"\(([^)]*)\)", cells[-1]):
                for word in re.findall(r"[a-z_]+(?:/[a-z_]+)*", group):
                        parts = word.split("/")
                        while parts and "/".join(parts) not in layers.layer:
                            parts.pop()
                        if parts:
                            owners.add("/".join(parts))
            mentions = set(re.findall(r"`(\w+)`", line))
            rows.append((number, names, headers, owners, mentions))
    return rows


def check(t, rows):
    faults = []
    listed = {}
    for number, names, headers, owners, mentions in rows:
        for name in names:
            listed[name] = (number, headers, owners, mentions)
            hook = t.hooks.get(name)
            if hook is None:
                faults.append(f"src/README.md:{number}: `{name}` is listed "
                              f"but no header declares it as a hook")
            elif hook["header"] not in headers:
                faults.append(f"src/README.md:{number}: `{name}` is listed "
                              f"in {', '.join(headers) or 'no header'} but "
                              f"declared in {hook['header']}")
    for name, hook in sorted(t.hooks.items()):
        where = f"src/{hook['header']}:{hook['line']}"
        if hook["fills"] and name not in listed:
            first = hook["fills"][0]
            faults.append(f"{where}: `{name}` crosses upward (filled at "
                          f"{first['file']}:{first['line']}) and is in no "
                          f"hook table of src/README.md")
        if name in listed:
            number, _, owners, mentions = listed[name]
            for fill in hook["fills"]:
                if not fill["owners"] & owners:
                    faults.append(
                        f"{fill['file']}:{fill['line']}: `{name}` filled by "
                        f"{', '.join(sorted(fill['owners']))}, not named as "
                        f"an owner in src/README.md:{number}")
                if fill["function"] not in t.registered(fill["library"]) \
                        and fill["function"] not in mentions:
                    faults.append(
                        f"{fill['file']}:{fill['line']}: `{name}` filled in "
                        f"{fill['function'] or 'no function'}, which "
                        f"{register_name(fill['library'])}() does not reach; "
                        f"fill it there or name `{fill['function']}` in "
                        f"src/README.md:{number}")
        if not hook["register"] and (hook["fills"] or name in listed):
            for file, line, text in t.defaults_null(hook):
                faults.append(f"{file}:{line}: {text}; give it a neutral "
                              f"stand-in")
            for file, line in t.null_tests(hook):
                faults.append(f"{file}:{line}: `{name}` tested for null; "
                              f"its stand-in is never null")
    faults.extend(t.check_set_hooks())
    return faults


def main():
    args = sys.argv[1:]
    show = "--list" in args
    args = [a for a in args if a != "--list"]
    root = args[0] if args else os.path.join(HERE, "..")
    t = tree(root)
    if not t.layers.layer:
        print("src/README.md: no layer map found")
        return 1
    t.read_fills()
    if show:
        for name, hook in sorted(t.hooks.items()):
            if not hook["fills"]:
                continue
            print(f"{name} ({hook['kind']}, {hook['header']}):")
            for fill in hook["fills"]:
                print(f"  {fill['file']}:{fill['line']} {fill['function']}"
                      f" -> {', '.join(sorted(fill['owners']))}")
        return 0
    faults = check(t, read_readme(os.path.join(t.src, "README.md"),
                                  t.layers))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} hook fault(s); the map is src/README.md")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
