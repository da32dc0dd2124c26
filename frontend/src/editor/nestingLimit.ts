import { getChangedRanges, Extension } from '@tiptap/core';
import type { Node as ProseMirrorNode, NodeType, Schema } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { MAX_NESTING } from './nesting';

/** A block that holds other blocks (a list, an item, a quote, a table, a row, a cell). */
export function isContainer(type: NodeType): boolean {
  return type.isBlock && !type.inlineContent && !type.isLeaf && type !== type.schema.topNodeType;
}

const levelsBySchema = new WeakMap<Schema, Map<NodeType, number>>();

// The node types that may stand anywhere in the content of `type`.
function childTypes(type: NodeType): Set<NodeType> {
  const types = new Set<NodeType>();
  const seen = new Set([type.contentMatch]);
  const matches = [type.contentMatch];
  for (let match = matches.pop(); match; match = matches.pop()) {
    for (let i = 0; i < match.edgeCount; i++) {
      const { type: child, next } = match.edge(i);
      types.add(child);
      if (!seen.has(next)) {
        seen.add(next);
        matches.push(next);
      }
    }
  }
  return types;
}

/**
 * How many levels a block of the type takes at the least before text can stand in it: none for a
 * text block or a leaf, one for a quote or an item, two for a list (its item), three for a table.
 */
function levelsToText(schema: Schema): Map<NodeType, number> {
  let levels = levelsBySchema.get(schema);
  if (levels) return levels;
  const containers = Object.values(schema.nodes).filter(isContainer);
  levels = new Map(Object.values(schema.nodes).map((type) => [type, isContainer(type) ? Infinity : 0]));
  const children = new Map(containers.map((type) => [type, childTypes(type)]));
  for (let changed = true; changed; ) {
    changed = false;
    for (const type of containers) {
      const least = 1 + Math.min(...[...children.get(type)!].map((child) => levels.get(child)!));
      if (least < levels.get(type)!) {
        levels.set(type, least);
        changed = true;
      }
    }
  }
  levelsBySchema.set(schema, levels);
  return levels;
}

/**
 * Whether a block of the type may stand `depth` levels below the page (the page's own blocks stand
 * at 1) with everything it must hold within `MAX_NESTING`: a list at 64 may not, as its item would
 * stand at 65. Text blocks and leaves stand anywhere a container may.
 */
export function fitsAt(type: NodeType, depth: number): boolean {
  return !isContainer(type) || depth - 1 + levelsToText(type.schema).get(type)! <= MAX_NESTING;
}

/** Whether some container of the document between the two positions stands deeper than it may. */
export function nestsTooDeep(doc: ProseMirrorNode, from = 0, to = doc.content.size): boolean {
  let deep = false;
  doc.nodesBetween(from, to, (node, pos) => {
    if (deep || !isContainer(node.type)) return false;
    deep = !fitsAt(node.type, doc.resolve(pos).depth + 1);
    return !deep;
  });
  return deep;
}

/**
 * Refuses every change that would nest blocks deeper than the page keeps them, however it comes
 * (an indent, a quote, a list, a paste): what the editor writes, it reopens whole.
 */
export const NestingLimit = Extension.create({
  name: 'nestingLimit',

  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('nestingLimit'),
        filterTransaction(tr) {
          const ranges = tr.docChanged ? getChangedRanges(tr).map(({ newRange }) => newRange) : [];
          if (ranges.length === 0) return true;
          // Content moved inside a new wrapper lies between the ends of one change: all of it is seen.
          const from = Math.min(...ranges.map((range) => range.from));
          const to = Math.max(...ranges.map((range) => range.to));
          return !nestsTooDeep(tr.doc, from, to);
        },
      }),
    ];
  },
});
