#!/usr/bin/env python3
"""Checks the source tree's shape: nothing in src/core includes src/gui,
recurrence/ includes nothing from outside itself, and no two folders include
each other, directly or round a longer circle. Prints the folder graph with -v."""
import os
import re
import sys

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')
include = re.compile(r'^\s*#\s*include\s+"((?:core|gui)/[^"]+)"', re.M)


def node_of(path):
    """core/ics/X.h -> core/ics; gui/X.h -> gui (the folder a file is in)."""
    return '/'.join(path.split('/')[:-1])

edges = {}
faults = []
for lib in ('core', 'gui'):
    for root, _, files in os.walk(os.path.join(top, lib)):
        me = os.path.relpath(root, top)
        for name in files:
            if not name.endswith(('.h', '.cpp')):
                continue
            edges.setdefault(me, set())
            text = open(os.path.join(root, name), encoding='utf-8').read()
            for included in include.findall(text):
                target = node_of(included)
                if target == me:
                    continue
                where = os.path.join(me, name)
                if lib == 'core' and target.split('/')[0] == 'gui':
                    faults.append(f'{where}: the core includes {target}')
                if me == 'core/recurrence':
                    faults.append(f'{where}: recurrence/ includes {target}')
                edges[me].add(target)

# A folder circle shows as a back edge of a depth-first walk.
state = {}
def walk(node, trail):
    state[node] = 'open'
    for nxt in sorted(edges.get(node, ())):
        if state.get(nxt) == 'open':
            faults.append('folder circle: ' + ' -> '.join(trail[trail.index(nxt):] + [nxt]))
        elif nxt not in state:
            walk(nxt, trail + [nxt])
    state[node] = 'done'
for node in sorted(edges):
    if node not in state:
        walk(node, [node])

if '-v' in sys.argv:
    for node in sorted(edges):
        print(f'{node} -> {", ".join(sorted(edges[node])) or "(nothing)"}')
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
