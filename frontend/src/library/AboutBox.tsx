export function AboutBox() {
  return (
    <section className="settings-box">
      <h3>About</h3>
      <p>
        Tomeweave is a studio for writing books: plan your manuscript, write it chapter by chapter
        and export it ready to publish. Your books are stored on this computer.
      </p>
    </section>
  );
}
