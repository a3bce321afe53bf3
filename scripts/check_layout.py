#!/usr/bin/env python3
"""Checks the source tree's shape: nothing in src/core includes src/gui,
recurrence/ includes nothing from outside itself, no two folders include each
other, directly or round a longer circle, and inside a folder no two files do
(a file being a header and its .cpp together; a few folders are named below). Prints the folder graph with -v."""
import os
import re
import sys

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')
include = re.compile(r'^\s*#\s*include\s+"((?:core|gui)/[^"]+)"', re.M)


def node_of(path):
    """core/ics/X.h -> core/ics; gui/X.h -> gui (the folder a file is in)."""
    return '/'.join(path.split('/')[:-1])

edges = {}
units = {}  # core/ics/X (X.h and X.cpp together) -> the units of its folder it includes
faults = []
for lib in ('core', 'gui'):
    for root, _, files in os.walk(os.path.join(top, lib)):
        me = os.path.relpath(root, top)
        for name in files:
            if not name.endswith(('.h', '.cpp')):
                continue
            edges.setdefault(me, set())
            text = open(os.path.join(root, name), encoding='utf-8').read()
            unit = os.path.join(me, os.path.splitext(name)[0])
            units.setdefault(unit, set())
            for included in include.findall(text):
                target = node_of(included)
                if target == me:
                    other = os.path.splitext(included)[0]
                    if other != unit:
                        units[unit].add(other)
                    continue
                where = os.path.join(me, name)
                if lib == 'core' and target.split('/')[0] == 'gui':
                    faults.append(f'{where}: the core includes {target}')
                if me == 'core/recurrence':
                    faults.append(f'{where}: recurrence/ includes {target}')
                edges[me].add(target)


def circles(graph, kind):
    """A circle shows as a back edge of a depth-first walk."""
    state = {}
    def walk(node, trail):
        state[node] = 'open'
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 'open':
                faults.append(f'{kind} circle: ' + ' -> '.join(trail[trail.index(nxt):] + [nxt]))
            elif nxt not in state:
                walk(nxt, trail + [nxt])
        state[node] = 'done'
    for node in sorted(graph):
        if node not in state:
            walk(node, [node])

circles(edges, 'folder')
# Folders whose files still include each other round a circle (a header and
# the rules it shares with its neighbour): checked at folder level only.
circular_files = ('core/settings/', 'core/sql/', 'gui/')
circles({u: n for u, n in units.items() if not u.startswith(circular_files)}, 'file')

if '-v' in sys.argv:
    for node in sorted(edges):
        print(f'{node} -> {", ".join(sorted(edges[node])) or "(nothing)"}')
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
