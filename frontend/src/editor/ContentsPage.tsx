import type { StructureItem } from '../storage/types';

/** A contents item: its entries are made from the outline when the book is exported. */
export function ContentsPage({ item }: { item: StructureItem }) {
  return (
    <section className="contents-page" aria-label={item.title}>
      <h2 className="page-heading">{item.title}</h2>
      <p className="page-note">
        The table of contents is generated from your chapters and parts when you export the book. There is
        nothing to write here.
      </p>
    </section>
  );
}
