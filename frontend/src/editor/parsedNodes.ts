// Stored HTML is parsed into a document whose named elements may stand in for its own members
// (`<img name=body>` as the document's `body` in WebKit) and whose forms' fields for the form's
// (`<input name=childNodes>` in every engine). So nothing is read off a parsed node itself: members
// are read through the prototypes, which no name in the content reaches.

type Read<T> = (node: Node) => T;

function getter<T>(prototype: object, name: string): Read<T> {
  for (let at: object | null = prototype; at; at = Object.getPrototypeOf(at)) {
    const get = Object.getOwnPropertyDescriptor(at, name)?.get;
    if (get) return (node) => get.call(node) as T;
  }
  throw new TypeError(`no member ${name} to read`);
}

// Looked up at the first read, when the page's DOM is there.
function member<T>(prototype: () => object, name: string): Read<T> {
  let read: Read<T> | undefined;
  return (node) => (read ??= getter<T>(prototype(), name))(node);
}

export const bodyOf = member<HTMLElement | null>(() => Document.prototype, 'body');
export const firstChildOf = member<ChildNode | null>(() => Node.prototype, 'firstChild');
export const nextSiblingOf = member<ChildNode | null>(() => Node.prototype, 'nextSibling');
export const childNodesOf = member<NodeListOf<ChildNode>>(() => Node.prototype, 'childNodes');
export const nodeTypeOf = member<number>(() => Node.prototype, 'nodeType');
export const textDataOf = member<string>(() => CharacterData.prototype, 'data');
export const localNameOf = member<string>(() => Element.prototype, 'localName');
export const namespaceOf = member<string | null>(() => Element.prototype, 'namespaceURI');
export const attributesOf = member<NamedNodeMap>(() => Element.prototype, 'attributes');

export function attributeOf(element: Node, name: string): string | null {
  return Element.prototype.getAttribute.call(element, name);
}

export function attributeNamesOf(element: Node): string[] {
  return Element.prototype.getAttributeNames.call(element);
}
