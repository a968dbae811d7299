import { AppearanceSection } from './AppearanceSection';
import { ProfileSection } from './ProfileSection';
import { SecuritySection } from './SecuritySection';
import { useSectionTracking } from './sectionContext';

const SECTIONS = ['perfil', 'seguridad', 'apariencia'];

export function AccountPage() {
  useSectionTracking(SECTIONS);
  return (
    <div className="max-w-4xl divide-y divide-line">
      <ProfileSection />
      <SecuritySection />
      <AppearanceSection />
    </div>
  );
}
