export function StartupScreen() {
  return (
    <div className="startup-screen" role="status">
      Setting up your Library...
    </div>
  );
}
