export function App() {
  return (
    <main className="flex h-screen items-center justify-center bg-surface text-ink">
      <img src="/logo.png" alt="Vemra" className="h-12" />
    </main>
  );
}
